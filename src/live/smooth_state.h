// Whether the last set snapshot found the Max for Live smooth device: fast moves then go to it
// as OSC datagrams instead of through the command channel.
#pragma once

#include <atomic>

extern std::atomic<bool> g_smooth_active;

// Device names that mark the smooth device (both spellings are in use).
inline constexpr const char* kSmoothDeviceNames[] = {"Tessarune-LOM-Smooth", "Tesarune-LOM-Smooth"};
