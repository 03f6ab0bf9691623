// Starting and stopping the registration (the system's or the children), under mdns_mu_.
#include "platform/mdns.h"

#include "platform/mdns_command.h"
#include "platform/mdns_host.h"
#include "platform/mdns_spawn.h"

namespace corvalink {

// The public methods take mdns_mu_ and leave the work to the _locked ones, which need it held and
// must not call back, as the mutex is not recursive. A start first stops the old children, then
// spawns new ones and records their ids.
MdnsAdvertiser::~MdnsAdvertiser() { stop(); }

MdnsAdvertiser::Outcome MdnsAdvertiser::start_for_ip(const std::string& ip) {
  std::lock_guard lock(mdns_mu_);
  return start_for_ip_locked(ip);
}

void MdnsAdvertiser::stop() {
  std::lock_guard lock(mdns_mu_);
  stop_locked();
}

MdnsAdvertiser::Outcome MdnsAdvertiser::refresh(const std::string& ip, std::string& previous_ip) {
  std::lock_guard lock(mdns_mu_);
  if (running_locked() && ip == mdns_ip_) return Outcome::kRunning;
  previous_ip = mdns_ip_;
  return start_for_ip_locked(ip);
}

MdnsAdvertiser::Outcome MdnsAdvertiser::start_for_ip_locked(const std::string& ip) {
  stop_locked();
  mdns_ip_ = ip;
  const std::string host = mdns_host_name();
  native_ = register_native_mdns(kMdnsServiceName, host, ip, port_);
  if (native_) return Outcome::kStarted;
  const MdnsPlan plan = plan_mdns(find_tool_on_path, port_, host, ip);
  // No tool found: starting one would only fail at exec, again at every refresh.
  if (plan.service.path.empty()) return Outcome::kUnavailable;
  const pid_t service = spawn_mdns_tool(plan.service);
  if (service <= 0) return Outcome::kStarted;  // a failed fork: the next refresh tries again
  service_pid_ = service;
  address_expected_ = plan.address.has_value();
  // A failed fork here leaves the registration incomplete; the watcher's next pass redoes it.
  if (plan.address) address_pid_ = spawn_mdns_tool(*plan.address);
  return Outcome::kStarted;
}

void MdnsAdvertiser::stop_locked() {
  native_.reset();
  terminate_mdns_children({service_pid_, address_pid_});
  service_pid_ = -1;
  address_pid_ = -1;
}

bool MdnsAdvertiser::running_locked() {
  if (native_) return true;  // the system keeps its registration up itself
  if (service_pid_ > 0 && mdns_child_gone(service_pid_)) service_pid_ = -1;
  if (address_pid_ > 0 && mdns_child_gone(address_pid_)) address_pid_ = -1;
  return service_pid_ > 0 && (!address_expected_ || address_pid_ > 0);
}

}  // namespace corvalink
