// A phone on the LAN, for tests: a network namespace of this test's own, joined to the host by
// a veth pair with addresses from the benchmarking range 198.18.0.0/15. A request made from
// inside reaches the bridge from a non-loopback address; nothing leaves the machine. More phone
// addresses, in /24s of the test's own, stand for several machines and networks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class LanNamespace {
 public:
  // The namespace, or nullptr with the reason in `why_not` when this machine cannot make one
  // (not root, no `ip`, no veth support): the caller skips with that reason.
  static std::unique_ptr<LanNamespace> create(std::string& why_not);
  ~LanNamespace();
  LanNamespace(const LanNamespace&) = delete;
  LanNamespace& operator=(const LanNamespace&) = delete;

  const std::string& host_address() const { return host_address_; }  // what the phone connects to
  const std::string& phone_address() const { return phone_address_; }

  // Most addresses add_phone_addresses gives in one /24, and the /24s a namespace may use.
  static constexpr unsigned kMaxPerNetwork = 250;
  static constexpr unsigned kNetworks = 2;
  // Gives the phone's side the first `count` addresses (.1 up) of this namespace's /24 numbered
  // `network` (below kNetworks), and routes that /24 from the host to them. Connect from one with
  // Socket's `source`. Empty when they could not be added.
  std::vector<std::string> add_phone_addresses(unsigned network, unsigned count);

  // For the few tests that need thousands of addresses (a table of addresses to fill): the first
  // `count` addresses of 198.19.192.0/19, at most kMaxInLargeBlock, added in one `ip -batch`.
  // The block is the same for every process, so one test at a time may use it.
  static constexpr unsigned kMaxInLargeBlock = 8190;
  std::vector<std::string> add_large_block(unsigned count);

  // Runs `fn` on a thread that has entered the namespace: the sockets it opens live there.
  void run_inside(const std::function<void()>& fn) const;

 private:
  LanNamespace() = default;

  std::string name_;
  std::string host_link_;
  std::string phone_link_;
  std::string host_address_;
  std::string phone_address_;
};

}  // namespace testsupport
