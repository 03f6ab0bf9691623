// Making and removing the namespace with `ip`; entering it with setns on a thread of its own.
#include "support/lan_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

bool ip(const std::string& args) {
  return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// 198.18.0.0/16 in /30 blocks, one per test process (by pid), so that tests running side by
// side never share a subnet: .1 is the host's end, .2 the phone's.
std::string block_address(unsigned block, unsigned host) {
  constexpr unsigned kBlocks = 1u << 14;  // /16 holds 2^16 addresses: 2^14 blocks of four
  const unsigned offset = (block % kBlocks) * 4 + host;
  return "198.18." + std::to_string(offset >> 8) + "." + std::to_string(offset & 255);
}

// 198.19.0.0/16 below the large block in pairs of /24s, one pair per test process (by pid), for
// the phone's further addresses: "198.19.N." for the namespace's /24 numbered `network`.
constexpr unsigned kLargeBlockFirstNet = 192;  // 198.19.192.0/19; 198.19.240.0 and up are the benchmarks'
std::string network_prefix(unsigned pid, unsigned network) {
  constexpr unsigned kPairs = kLargeBlockFirstNet / LanNamespace::kNetworks;
  return "198.19." + std::to_string((pid % kPairs) * LanNamespace::kNetworks + network) + ".";
}

}  // namespace

std::unique_ptr<LanNamespace> LanNamespace::create(std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "network namespaces need root";
    return nullptr;
  }
  const std::string id = std::to_string(::getpid());
  std::unique_ptr<LanNamespace> ns(new LanNamespace);
  ns->name_ = "cvl-" + id;
  ns->host_link_ = "cvh" + id;  // interface names hold at most 15 characters
  const std::string phone_link = "cvp" + id;
  ns->phone_link_ = phone_link;
  ns->host_address_ = block_address(static_cast<unsigned>(::getpid()), 1);
  ns->phone_address_ = block_address(static_cast<unsigned>(::getpid()), 2);

  ip("netns del " + ns->name_);  // a leftover of an earlier process with this pid
  ip("link del " + ns->host_link_);
  const std::string in_ns = "netns exec " + ns->name_ + " ip ";
  const bool made = ip("netns add " + ns->name_) &&
                    ip("link add " + ns->host_link_ + " type veth peer name " + phone_link) &&
                    ip("link set " + phone_link + " netns " + ns->name_) &&
                    ip("addr add " + ns->host_address_ + "/30 dev " + ns->host_link_) &&
                    ip("link set " + ns->host_link_ + " up") &&
                    ip(in_ns + "addr add " + ns->phone_address_ + "/30 dev " + phone_link) &&
                    ip(in_ns + "link set " + phone_link + " up") && ip(in_ns + "link set lo up");
  if (!made) {
    why_not = "could not make a network namespace with a veth pair (ip netns, veth)";
    return nullptr;  // the destructor removes what was made
  }
  return ns;
}

std::vector<std::string> LanNamespace::add_phone_addresses(unsigned network, unsigned count) {
  if (network >= kNetworks || count > kMaxPerNetwork) return {};
  const std::string prefix = network_prefix(static_cast<unsigned>(::getpid()), network);
  // The route goes when the host's end of the pair does; "replace" makes a second call harmless.
  if (!ip("route replace " + prefix + "0/24 dev " + host_link_)) return {};
  std::vector<std::string> added;
  for (unsigned host = 1; host <= count; ++host) {
    const std::string address = prefix + std::to_string(host);
    if (!ip("-n " + name_ + " addr replace " + address + "/32 dev " + phone_link_)) return {};
    added.push_back(address);
  }
  return added;
}

std::vector<std::string> LanNamespace::add_large_block(unsigned count) {
  if (count > kMaxInLargeBlock) return {};
  const std::string block = "198.19." + std::to_string(kLargeBlockFirstNet) + ".0/19";
  // Through the phone's own address rather than on-link: one neighbour entry on the host for all
  // of them (thousands of on-link addresses would overflow the neighbour table, 1,024 by default).
  if (!ip("route replace " + block + " via " + phone_address_ + " dev " + host_link_)) return {};
  char path[] = "/tmp/corvalink-ip-batch-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return {};
  std::vector<std::string> added;
  std::string batch;
  for (unsigned i = 1; i <= count; ++i) {
    const unsigned offset = (kLargeBlockFirstNet << 8) + i;  // past .0 of the block's first /24
    added.push_back("198.19." + std::to_string(offset >> 8) + "." + std::to_string(offset & 255));
    batch += "addr replace " + added.back() + "/32 dev " + phone_link_ + "\n";
  }
  const bool written = ::write(fd, batch.data(), batch.size()) == static_cast<ssize_t>(batch.size());
  ::close(fd);
  const bool ok = written && ip("-n " + name_ + " -batch " + path);
  ::unlink(path);
  if (!ok) return {};
  return added;
}

LanNamespace::~LanNamespace() {
  ip("netns del " + name_);  // takes the phone's end, and with it the pair, away
  ip("link del " + host_link_);
}

void LanNamespace::run_inside(const std::function<void()>& fn) const {
  std::exception_ptr failure;
  std::thread([&] {
    try {
      const int fd = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
      const bool entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
      if (fd >= 0) ::close(fd);
      if (!entered) throw std::runtime_error("cannot enter the network namespace " + name_);
      fn();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace testsupport
