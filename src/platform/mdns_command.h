// Which registration tool the advertisement runs, and with which arguments: dns-sd where it
// exists (macOS, or mDNSResponder on Linux), else Avahi's avahi-publish.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvalink {

inline constexpr const char* kMdnsServiceName = "Corvalink";
inline constexpr const char* kMdnsServiceType = "_http._tcp";
inline constexpr const char* kMdnsDomain = "local";
inline constexpr const char* kDnsSdTool = "dns-sd";
inline constexpr const char* kAvahiPublishTool = "avahi-publish";

struct MdnsCommand {
  std::string path;               // the executable found on PATH; empty: let exec search (and fail)
  std::vector<std::string> argv;  // argv[0] is the tool's name
};

// One registration: the service with its host record. Avahi needs a second long-running
// process for the host's address record; dns-sd does both in one.
struct MdnsPlan {
  MdnsCommand service;
  std::optional<MdnsCommand> address;
};

// Full path of an executable tool on PATH, or nullopt.
using ToolFinder = std::function<std::optional<std::string>(const char* tool)>;
std::optional<std::string> find_tool_on_path(const char* tool);

// dns-sd -P <name> <type> <domain> <port> <host> <ip> when dns-sd is found; otherwise, when
// avahi-publish is found, "avahi-publish -s -H <host> -d <domain> <name> <type> <port>" and
// "avahi-publish -a -R <host> <ip>"; with neither, the dns-sd command with no path.
MdnsPlan plan_mdns(const ToolFinder& find, int port, const std::string& host, const std::string& ip);

}  // namespace corvalink
