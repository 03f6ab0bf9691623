// DnsServiceRegister from dnsapi.dll, found at run time. Registration and withdrawal both answer
// through a callback on a thread of the system's; the withdrawal is waited for, briefly, so that
// the bridge leaves no stale record behind when it stops.
#include "platform/mdns_native.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <windns.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/mdns_command.h"
#include "platform/windows/wide_text.h"

namespace corvalink {

namespace {

constexpr std::chrono::seconds kWithdrawWait{1};
// DNS_REQUEST_PENDING: the request was taken and the callback will answer. MinGW's headers lack it.
constexpr DWORD kRequestPending = 9506;

using ConstructFn = decltype(&DnsServiceConstructInstance);
using FreeFn = decltype(&DnsServiceFreeInstance);
using RegisterFn = decltype(&DnsServiceRegister);
using DeRegisterFn = decltype(&DnsServiceDeRegister);

struct DnsApi {
  ConstructFn construct = nullptr;
  FreeFn free_instance = nullptr;
  RegisterFn register_service = nullptr;
  DeRegisterFn deregister = nullptr;
};

// Null members where the system lacks them (before Windows 10 1903, and under Wine 8).
const DnsApi& dns_api() {
  static const DnsApi api = [] {
    DnsApi a;
    HMODULE dll = LoadLibraryW(L"dnsapi.dll");
    if (dll == nullptr) return a;
    const auto find = [dll](const char* name) { return GetProcAddress(dll, name); };
    a.construct = reinterpret_cast<ConstructFn>(reinterpret_cast<void*>(find("DnsServiceConstructInstance")));
    a.free_instance = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(find("DnsServiceFreeInstance")));
    a.register_service = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(find("DnsServiceRegister")));
    a.deregister = reinterpret_cast<DeRegisterFn>(reinterpret_cast<void*>(find("DnsServiceDeRegister")));
    return a;
  }();
  return api;
}

class WindowsMdns final : public NativeMdns {
 public:
  WindowsMdns(const DnsApi& api, PDNS_SERVICE_INSTANCE instance) : api_(api), instance_(instance) {
    request_.Version = DNS_QUERY_REQUEST_VERSION1;
    request_.pServiceInstance = instance_;
    request_.pRegisterCompletionCallback = &WindowsMdns::completed;
    request_.pQueryContext = this;
  }
  ~WindowsMdns() override {
    std::unique_lock lock(mu_);
    if (registered_ && api_.deregister(&request_, nullptr) == kRequestPending) {
      answers_needed_ = answers_ + 1;
      done_.wait_for(lock, kWithdrawWait, [this] { return answers_ >= answers_needed_; });
    }
    api_.free_instance(instance_);
  }
  WindowsMdns(const WindowsMdns&) = delete;
  WindowsMdns& operator=(const WindowsMdns&) = delete;

  bool start() {
    std::lock_guard lock(mu_);
    registered_ = api_.register_service(&request_, nullptr) == kRequestPending;
    return registered_;
  }

 private:
  static void WINAPI completed(DWORD, PVOID context, PDNS_SERVICE_INSTANCE answered) {
    auto* self = static_cast<WindowsMdns*>(context);
    if (answered != nullptr) self->api_.free_instance(answered);  // the system's copy is ours to free
    std::lock_guard lock(self->mu_);
    ++self->answers_;
    self->done_.notify_all();
  }

  const DnsApi& api_;
  PDNS_SERVICE_INSTANCE instance_;
  DNS_SERVICE_REGISTER_REQUEST request_{};
  std::mutex mu_;
  std::condition_variable done_;
  bool registered_ = false;
  int answers_ = 0;
  int answers_needed_ = 0;
};

}  // namespace

std::unique_ptr<NativeMdns> register_native_mdns(const std::string& name, const std::string& host,
                                                 const std::string& ip, int port) {
  const DnsApi& api = dns_api();
  if (!api.construct || !api.free_instance || !api.register_service || !api.deregister) return nullptr;
  IN_ADDR address{};
  if (inet_pton(AF_INET, ip.c_str(), &address) != 1) return nullptr;
  IP4_ADDRESS ip4 = address.S_un.S_addr;
  const std::wstring instance_name = win::widen(name + "." + kMdnsServiceType + "." + kMdnsDomain);
  const std::wstring host_name = win::widen(host);
  PDNS_SERVICE_INSTANCE instance = api.construct(instance_name.c_str(), host_name.c_str(), &ip4, nullptr,
                                                 static_cast<WORD>(port), 0, 0, 0, nullptr, nullptr);
  if (instance == nullptr) return nullptr;
  auto registration = std::make_unique<WindowsMdns>(api, instance);
  if (!registration->start()) return nullptr;
  return registration;
}

const char* mdns_install_hint() {
  return "Bonjour off: this Windows has no DnsServiceRegister (Windows 10 1903 or later has it) and no dns-sd.exe "
         "on PATH (Apple's Bonjour Print Services installs it); phones pair with the QR code instead";
}

}  // namespace corvalink
