// Host-name choice for the advertisement. The machine's own name is already published by the
// system's responder, so the bridge uses a name of its own: claiming the machine's name with a
// second address record would collide with it.
#include "platform/mdns_host.h"

#include "platform/interfaces.h"

namespace corvalink {

std::string mdns_host_name_for(std::string_view machine_name) {
  machine_name = machine_name.substr(0, machine_name.find('.'));
  std::string label;
  for (char c : machine_name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Runs of other characters become one hyphen; hyphens at either end are left out.
    if (keep) {
      label += c;
    } else if (!label.empty() && label.back() != '-') {
      label += '-';
    }
  }
  while (!label.empty() && label.back() == '-') label.pop_back();
  std::string name = kMdnsHostPrefix;
  if (!label.empty()) name += "-" + label;
  if (name.size() > kMdnsLabelMax) name.resize(kMdnsLabelMax);
  while (name.back() == '-') name.pop_back();
  return name + kMdnsHostSuffix;
}

std::string mdns_host_name() { return mdns_host_name_for(machine_name()); }

}  // namespace corvalink
