# One command connection as Live's thread serves it: a non-blocking socket, the framer that cuts
# requests out of what has been read, the replies the socket has not taken yet, and the gate its
# peer must pass before anything is carried out. Nothing here waits: reads and writes take what
# the socket gives now, the rest waits for the next tick.
import socket

from . import limits
from .bridge_gate import BridgeGate
from .framing import RequestFramer

# A peer gone mid-reply makes send fail with EPIPE rather than signal SIGPIPE (where the flag exists).
_SEND_FLAGS = getattr(socket, "MSG_NOSIGNAL", 0)


class Connection(object):
    def __init__(self, sock, now):
        """Takes an accepted socket at the monotonic time now; raises OSError when it cannot be
        set up (reset already)."""
        sock.setblocking(False)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock = sock
        self._out = bytearray()
        self.framer = RequestFramer(strict=True)
        self.gate = BridgeGate()
        self.accepted_at = now
        self.last_input = now     # when a byte last came
        self.peer_closed = False  # the peer sent its last byte: answer what was read, then drop
        self.refused = False      # no further request is taken; dropped once the last reply is out
        self.broken = False       # reset or failed: dropped at once

    @property
    def proven(self):
        return self.gate.proven

    def prove(self, now):
        """The peer passed the gate: its requests are framed as the bridge's from now on."""
        self.framer.strict = False
        self.last_input = now

    def request_limit(self):
        return limits.MAX_REQUEST_BYTES if self.proven else limits.MAX_UNPROVEN_REQUEST_BYTES

    def answering(self):
        """Whether to take more requests: not once refused, nor while unsent replies pile up."""
        return not (self.refused or self.broken) and len(self._out) <= limits.MAX_PENDING_OUTPUT

    def read(self, now):
        """Reads what is waiting (the server calls this when the socket is readable), until the
        socket has no more or the input could only be a request too large."""
        if self.peer_closed or not self.answering():
            return
        while self.framer.buffered() <= self.request_limit():
            try:
                data = self.sock.recv(limits.READ_CHUNK)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                self.broken = True
                return
            if not data:
                self.peer_closed = True
                return
            self.framer.append(data)
            self.last_input = now

    def queue(self, data):
        self._out += data

    def unsent(self):
        return len(self._out)

    def write(self):
        """Sends as much of the unsent replies as the socket takes now."""
        while self._out and not self.broken:
            try:
                sent = self.sock.send(self._out, _SEND_FLAGS)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                self.broken = True
                return
            del self._out[:sent]

    def finished(self):
        """True once nothing is left to do: broken, or closed or refused with every reply sent."""
        return self.broken or ((self.peer_closed or self.refused) and not self._out)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
