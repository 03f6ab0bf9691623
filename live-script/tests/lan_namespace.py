# A host on the LAN, for tests: a network namespace of this test's own, joined to this machine
# by a veth pair with addresses from the benchmarking range 198.18.0.0/15. What is sent from
# inside reaches this machine from a non-loopback address; nothing leaves the machine.
import os
import subprocess
import sys

# Sends one UDP datagram (hex) to host:port from inside the namespace.
_SEND = "import socket,sys; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(bytes.fromhex(sys.argv[1]), (sys.argv[2], int(sys.argv[3])))"
_IP_SECONDS = 30  # generous: one `ip` call on a busy machine


def _ip(*args):
    return subprocess.run(["ip"] + list(args), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=_IP_SECONDS).returncode == 0


def _block_address(block, host):
    """198.18.0.0/16 in /30 blocks, one per test process (by pid): .1 this machine's end, .2 the LAN host's."""
    offset = (block % (1 << 14)) * 4 + host
    return "198.18.%d.%d" % (offset >> 8, offset & 255)


class LanNamespace(object):
    """Made by create(); remove() takes it away again."""

    @classmethod
    def create(cls):
        """(namespace, None), or (None, why) when this machine cannot make one."""
        if not sys.platform.startswith("linux"):
            return None, "network namespaces are Linux's"
        if os.geteuid() != 0:
            return None, "network namespaces need root"
        ns = cls()
        pid = os.getpid()
        ns.name = "cvd-%d" % pid
        ns.host_link = "cdh%d" % pid  # interface names hold at most 15 characters
        lan_link = "cdl%d" % pid
        ns.host_address = _block_address(pid, 1)
        ns.lan_address = _block_address(pid, 2)
        ns.remove()  # a leftover of an earlier process with this pid
        made = (_ip("netns", "add", ns.name) and
                _ip("link", "add", ns.host_link, "type", "veth", "peer", "name", lan_link) and
                _ip("link", "set", lan_link, "netns", ns.name) and
                _ip("addr", "add", ns.host_address + "/30", "dev", ns.host_link) and
                _ip("link", "set", ns.host_link, "up") and
                _ip("-n", ns.name, "addr", "add", ns.lan_address + "/30", "dev", lan_link) and
                _ip("-n", ns.name, "link", "set", lan_link, "up") and
                _ip("-n", ns.name, "link", "set", "lo", "up"))
        if not made:
            ns.remove()
            return None, "could not make a network namespace with a veth pair (ip netns, veth)"
        return ns, None

    def send_from_inside(self, data, host, port):
        """One datagram from the LAN host to host:port; returns once it has been sent."""
        subprocess.run(["ip", "netns", "exec", self.name, sys.executable, "-c", _SEND, data.hex(), host, str(port)],
                       check=True, timeout=_IP_SECONDS)

    def remove(self):
        _ip("netns", "del", self.name)  # takes the LAN end, and with it the pair, away
        _ip("link", "del", self.host_link)
