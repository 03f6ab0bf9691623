// Building the registration commands. The address record is published without its reverse
// (PTR) entry: the system's responder already owns the reverse name of this machine's address,
// and a second claim on it would make avahi-publish fail.
#include "platform/mdns_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace corvalink {

namespace {

// What exec uses when PATH is unset.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> find_tool_on_path(const char* tool) {
  const char* env = std::getenv("PATH");
  std::string_view path = env ? env : kDefaultPath;
  while (true) {
    const std::size_t colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    // An empty entry is the current directory, as exec reads it.
    std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
    candidate.append("/").append(tool);
    if (is_executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    path.remove_prefix(colon + 1);
  }
}

MdnsPlan plan_mdns(const ToolFinder& find, int port, const std::string& host, const std::string& ip) {
  const std::string port_text = std::to_string(port);
  auto dns_sd = find(kDnsSdTool);
  auto avahi = dns_sd ? std::nullopt : find(kAvahiPublishTool);
  if (!avahi) {
    return {{dns_sd.value_or(""),
             {kDnsSdTool, "-P", kMdnsServiceName, kMdnsServiceType, kMdnsDomain, port_text, host, ip}},
            std::nullopt};
  }
  return {{*avahi, {kAvahiPublishTool, "-s", "-H", host, "-d", kMdnsDomain, kMdnsServiceName, kMdnsServiceType, port_text}},
          MdnsCommand{*avahi, {kAvahiPublishTool, "-a", "-R", host, ip}}};
}

}  // namespace corvalink
