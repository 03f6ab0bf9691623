// Building the registration commands. The address record is published without its reverse
// (PTR) entry: the system's responder already owns the reverse name of this machine's address,
// and a second claim on it would make avahi-publish fail.
#include "platform/mdns_command.h"

#include <string_view>

#include "platform/tool_path.h"

namespace corvalink {

std::optional<std::string> find_tool_on_path(const char* tool) {
  const std::string variable = path_variable();
  std::string_view path = variable;
  while (true) {
    const std::size_t separator = path.find(kToolPathSeparator);
    const std::optional<std::string> candidate = tool_in_folder(path.substr(0, separator), tool);
    if (candidate && is_program_file(*candidate)) return candidate;
    if (separator == std::string_view::npos) return std::nullopt;
    path.remove_prefix(separator + 1);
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
