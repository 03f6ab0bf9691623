# The push channel: a non-blocking UDP socket to the bridge on 127.0.0.1 that numbers every
# datagram it sends ("seq", from 1) and cuts a list too long for one datagram into several. The
# socket is bound when it is made, so the port its datagrams come from is known before the first
# one goes: the bridge is told it once it has proved itself, and takes pushes from it only. It
# never waits and never raises into Live: a closed port, a full buffer or any other send error
# loses that one datagram, and the gap it leaves in seq tells the bridge's clients to read the
# snapshot again.
import json
import socket

from .. import limits

def encode(value):
    """value as compact JSON in UTF-8, the form of the script's replies."""
    text = json.dumps(value, separators=(",", ":"), ensure_ascii=False, allow_nan=False)
    return text.encode("utf-8", "replace")  # a lone surrogate in a name becomes "?"


def split(items, room):
    """items (encoded JSON values) in consecutive runs whose comma-joined length fits in room; an
    item longer than room goes alone; no items: one empty run."""
    runs, run, used = [], [], 0
    for item in items:
        cost = len(item) + (1 if run else 0)
        if run and used + cost > room:
            runs.append(run)
            run, cost = [], len(item)
            used = 0
        run.append(item)
        used += cost
    if run or not runs:
        runs.append(run)
    return runs


class DatagramSender(object):
    def __init__(self, port, host=limits.HOST, limit=limits.MAX_DATAGRAM):
        self.limit = limit
        self.seq = 0    # the last number given to a datagram
        self.sent = 0   # datagrams the system took
        self.lost = 0   # datagrams a send error lost
        self._address = (host, port)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            sock.bind((host, 0))
            sock.setblocking(False)
        except OSError:
            sock.close()
            raise
        self._sock = sock

    @property
    def port(self):
        """Where the datagrams go: the bridge's push port."""
        return self._address[1]

    @property
    def source_port(self):
        """Where they come from on this machine; 0 once closed."""
        return self._sock.getsockname()[1] if self._sock is not None else 0

    def send(self, kind, body):
        """One datagram: {"t":kind,"seq":n} and the members of body."""
        self.seq += 1
        message = {"t": kind, "seq": self.seq}
        message.update(body)
        self._send(encode(message))

    def send_list(self, kind, key, items, tail=b"", numbered=False):
        """items (encoded JSON values) as the list `key` of one message `kind`, or of as many as it
        takes to keep each datagram within the limit, in order. tail (encoded members, each after
        a comma) ends the last one; numbered: each says with "first" where its items start."""
        kind, key = kind.encode("ascii"), key.encode("ascii")
        # Room for the longest seq and first any part can have: there are at most len(items) parts.
        overhead = (len(b'{"t":"","seq":,"":[]}') + len(kind) + len(key) + len(tail)
                    + len(str(self.seq + max(1, len(items)))))
        if numbered:
            overhead += len(b',"first":') + len(str(len(items)))
        runs = split(items, self.limit - overhead)
        first = 0
        for i, run in enumerate(runs):
            self.seq += 1
            head = b'{"t":"%s","seq":%d' % (kind, self.seq)
            if numbered:
                head += b',"first":%d' % first
            end = tail if i == len(runs) - 1 else b""
            self._send(b"".join((head, b',"', key, b'":[', b",".join(run), b"]", end, b"}")))
            first += len(run)

    def close(self):
        if self._sock is not None:
            self._sock.close()
            self._sock = None

    def _send(self, data):
        if self._sock is None:
            return
        try:
            self._sock.sendto(data, self._address)
            self.sent += 1
        except OSError:  # nobody listening, a full buffer: that datagram is lost, seq says so
            self.lost += 1
