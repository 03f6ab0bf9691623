// Starting and stopping the registration children, under mdns_mu_.
#include "platform/mdns.h"

#include "platform/mdns_command.h"
#include "platform/mdns_host.h"
#include "platform/mdns_spawn.h"

namespace corvalink {

// The public methods take mdns_mu_ and leave the work to the _locked ones, which need it held and
// must not call back, as the mutex is not recursive. A start first stops the old children, then
// spawns new ones and records their ids.
MdnsAdvertiser::~MdnsAdvertiser() { stop(); }

void MdnsAdvertiser::start_for_ip(const std::string& ip) {
  std::lock_guard lock(mdns_mu_);
  start_for_ip_locked(ip);
}

void MdnsAdvertiser::stop() {
  std::lock_guard lock(mdns_mu_);
  stop_locked();
}

bool MdnsAdvertiser::refresh(const std::string& ip, std::string& previous_ip) {
  std::lock_guard lock(mdns_mu_);
  // The running check also reaps; after a failed service fork service_pid_ is -1, so even an
  // unchanged ip is tried again.
  if (running_locked() && ip == mdns_ip_) return false;
  previous_ip = mdns_ip_;
  start_for_ip_locked(ip);
  return true;
}

void MdnsAdvertiser::start_for_ip_locked(const std::string& ip) {
  stop_locked();
  const MdnsPlan plan = plan_mdns(find_tool_on_path, port_, mdns_host_name(), ip);
  const pid_t service = spawn_mdns_tool(plan.service);
  if (service <= 0) return;
  service_pid_ = service;
  mdns_ip_ = ip;
  address_expected_ = plan.address.has_value();
  // A failed fork here leaves the registration incomplete; the watcher's next pass redoes it.
  if (plan.address) address_pid_ = spawn_mdns_tool(*plan.address);
}

void MdnsAdvertiser::stop_locked() {
  terminate_mdns_children({service_pid_, address_pid_});
  // Forgetting the ids keeps a later stop from signalling a reused process number.
  service_pid_ = -1;
  address_pid_ = -1;
}

bool MdnsAdvertiser::running_locked() {
  if (service_pid_ > 0 && mdns_child_gone(service_pid_)) service_pid_ = -1;
  if (address_pid_ > 0 && mdns_child_gone(address_pid_)) address_pid_ = -1;
  // With Avahi, a live service but dead address child gives false, so refresh replaces both.
  return service_pid_ > 0 && (!address_expected_ || address_pid_ > 0);
}

}  // namespace corvalink
