// macOS and Linux register through a tool (dns-sd or Avahi's), never in-process.
#include "platform/mdns_native.h"

namespace corvalink {

std::unique_ptr<NativeMdns> register_native_mdns(const std::string&, const std::string&, const std::string&, int) {
  return nullptr;
}

const char* mdns_install_hint() {
  return "Bonjour off: neither dns-sd nor avahi-publish is on PATH (Debian: apt-get install avahi-utils, with "
         "avahi-daemon running); phones pair with the QR code instead";
}

}  // namespace corvalink
