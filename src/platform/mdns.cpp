// Starting and stopping the registration children. g_mdns_pid (in core/config.h, so that the
// signal handler can reach it) is the service registration; with Avahi the host's address
// record is a second child, kept here.
#include "platform/mdns.h"

#include <sys/types.h>

#include "core/config.h"
#include "platform/mdns_command.h"
#include "platform/mdns_host.h"
#include "platform/mdns_spawn.h"

std::mutex g_mdns_mu;
std::string g_mdns_ip;

namespace {

pid_t g_address_pid = -1;         // the Avahi address record's child; guarded by g_mdns_mu
bool g_address_expected = false;  // whether the running registration needs that child

}  // namespace

void start_mdns_for_ip_locked(const std::string& ip) {
  stop_mdns_locked();
  const MdnsPlan plan = plan_mdns(find_tool_on_path, g_http_port, mdns_host_name(), ip);
  const pid_t service = spawn_mdns_tool(plan.service);
  if (service <= 0) return;
  g_mdns_pid.store(service);
  g_mdns_ip = ip;
  g_address_expected = plan.address.has_value();
  // A failed fork here leaves the registration incomplete; the watcher's next pass redoes it.
  if (plan.address) g_address_pid = spawn_mdns_tool(*plan.address);
}

void stop_mdns_locked() {
  // Cleared before the signal so that the signal handler never sends to a reaped (reusable) id.
  const pid_t service = g_mdns_pid.exchange(-1);
  const pid_t address = g_address_pid;
  g_address_pid = -1;
  terminate_mdns_children({service, address});
}

bool mdns_running_locked() {
  const pid_t service = g_mdns_pid.load();
  if (service > 0 && mdns_child_gone(service)) g_mdns_pid.store(-1);
  if (g_address_pid > 0 && mdns_child_gone(g_address_pid)) g_address_pid = -1;
  return g_mdns_pid.load() > 0 && (!g_address_expected || g_address_pid > 0);
}
