// Ctrl-C, Ctrl-Break, the console window closing, log-off and shut-down, through
// SetConsoleCtrlHandler. Its handler runs on a thread of its own, so it may do more than a POSIX
// signal handler; it does the same anyway. Windows has no SIGPIPE.
#include "platform/stop_request.h"

#include <windows.h>

#include <atomic>

namespace corvalink {

namespace {

std::atomic<void (*)()> g_on_stop{nullptr};
// Set by a stop request while hold_stop_requests is in force; manual-reset, so a request that
// comes before the wait is not lost.
HANDLE g_stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  if (void (*f)() = g_on_stop.load()) f();
  if (g_stop_event) SetEvent(g_stop_event);
  return TRUE;  // handled: the process is not ended at once, and stops in order
}

}  // namespace

StopRequestWatch::StopRequestWatch(void (*on_stop)()) {
  g_on_stop.store(on_stop);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopRequestWatch::~StopRequestWatch() { g_on_stop.store(nullptr); }

void hold_stop_requests() {
  if (!g_stop_event) g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_stop_request() {
  if (g_stop_event) WaitForSingleObject(g_stop_event, INFINITE);
}

}  // namespace corvalink
