// The system's own service registration, where it has one that needs no tool (Windows 10 1903
// and later: DnsServiceRegister, looked up at run time since older systems and Wine lack it), and
// what to install where the advertisement has neither that nor a registration tool.
#pragma once

#include <memory>
#include <string>

namespace corvalink {

// One registration; destroying it withdraws it.
class NativeMdns {
 public:
  virtual ~NativeMdns() = default;
};

// Registers the service `name` (kMdnsServiceName) of kMdnsServiceType on `port` for `host` (a
// ".local" name) at IPv4 address `ip`. Null where the system has no such registration or it was
// refused: the tools are tried next.
std::unique_ptr<NativeMdns> register_native_mdns(const std::string& name, const std::string& host,
                                                 const std::string& ip, int port);

// One line for the log when nothing can advertise the bridge: what is missing and how to get it.
const char* mdns_install_hint();

}  // namespace corvalink
