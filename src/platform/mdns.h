// MdnsAdvertiser: the Bonjour advertisement of the HTTP service: one registration child (two
// with Avahi) for the current LAN address, replaced when the address changes and restarted when
// it dies. The children are stopped when the advertiser is stopped or destroyed.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>

namespace corvalink {

class MdnsAdvertiser {
 public:
  explicit MdnsAdvertiser(int http_port) : port_(http_port) {}
  ~MdnsAdvertiser();
  MdnsAdvertiser(const MdnsAdvertiser&) = delete;
  MdnsAdvertiser& operator=(const MdnsAdvertiser&) = delete;

  // Replaces the advertisement with one for `ip`. A failed fork records nothing.
  void start_for_ip(const std::string& ip);
  // Ends the advertisement: SIGTERM and a bounded reap. The last address is kept.
  void stop();
  // Restarts the advertisement for `ip` when the address changed or a child has died; true when
  // it did, with the address advertised before in `previous_ip` ("" before the first).
  bool refresh(const std::string& ip, std::string& previous_ip);

 private:
  void start_for_ip_locked(const std::string& ip);
  void stop_locked();
  // Reaps children that have ended; true while the whole registration is still running.
  bool running_locked();

  const int port_;
  std::mutex mdns_mu_;              // serialises starting, stopping and checking the children
  std::string mdns_ip_;             // the address of the last started registration; guarded
  pid_t service_pid_ = -1;          // the service registration's child; guarded
  pid_t address_pid_ = -1;          // the Avahi address record's child; guarded
  bool address_expected_ = false;   // whether the running registration needs that child
};

}  // namespace corvalink
