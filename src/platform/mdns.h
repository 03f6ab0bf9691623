// MdnsAdvertiser: the Bonjour advertisement of the HTTP service: the system's own registration
// where it has one (platform/mdns_native.h), else one registration child (two with Avahi) for the
// current LAN address, replaced when the address changes and restarted when it dies. Everything
// is withdrawn when the advertiser is stopped or destroyed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/mdns_native.h"

namespace corvalink {

class MdnsAdvertiser {
 public:
  explicit MdnsAdvertiser(int http_port) : port_(http_port) {}
  ~MdnsAdvertiser();
  MdnsAdvertiser(const MdnsAdvertiser&) = delete;
  MdnsAdvertiser& operator=(const MdnsAdvertiser&) = delete;

  // What a start or a refresh did.
  enum class Outcome {
    kRunning,      // the advertisement for that address was up: nothing done
    kStarted,      // (re)started for the address
    kUnavailable,  // nothing on this system can advertise (mdns_install_hint says what to install)
  };

  // Replaces the advertisement with one for `ip`. A failed fork records nothing.
  Outcome start_for_ip(const std::string& ip);
  // Ends the advertisement: SIGTERM and a bounded reap. The last address is kept.
  void stop();
  // Restarts the advertisement for `ip` when the address changed or it is down (a child died, or
  // nothing could start it); `previous_ip` gets the address tried before ("" before the first).
  Outcome refresh(const std::string& ip, std::string& previous_ip);

 private:
  Outcome start_for_ip_locked(const std::string& ip);
  void stop_locked();
  // Reaps children that have ended; true while the whole registration is still running.
  bool running_locked();

  const int port_;
  std::mutex mdns_mu_;              // serialises starting, stopping and checking the children
  std::string mdns_ip_;             // the address of the last started registration; guarded
  pid_t service_pid_ = -1;          // the service registration's child; guarded
  pid_t address_pid_ = -1;          // the Avahi address record's child; guarded
  bool address_expected_ = false;   // whether the running registration needs that child
  std::unique_ptr<NativeMdns> native_;  // the system's registration, when it took it; guarded
};

}  // namespace corvalink
