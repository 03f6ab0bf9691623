# The command channel: a non-blocking TCP listener on 127.0.0.1 and its connections, polled on
# Live's thread at each tick. A poll asks the system once which sockets have input, accepts what
# is waiting, reads those connections, carries out every complete request in order through the
# dispatcher and writes the replies (compact JSON and "\n"), all without waiting: the script has
# no thread of its own, as Live's embedded Python does not run threads safely. Only a peer that
# has proved it holds the bridge's secret (bridge_gate.py) is served; one that has not is
# closed at its first foreign byte, at its first refused request, or when its time to prove is
# up, and the oldest of them makes room for a new one. A proven connection that stays silent
# is closed. Malformed input from a proven peer is answered in place and never harms other
# requests.
import json
import selectors
import socket
import time
import traceback

from . import limits
from .connection import Connection
from .framing import FOREIGN, GARBAGE, NONE
from .refusal_log import RefusalLog
from .replies import encode_reply, error_reply


def _reject_constant(name):
    raise ValueError("Unexpected %s" % name)


def _parse(text):
    """The request object, or an error reply for bytes that are not one JSON value."""
    try:
        return json.loads(text.decode("utf-8"), parse_constant=_reject_constant), None
    except (ValueError, UnicodeDecodeError, RecursionError) as e:
        return None, error_reply("Invalid JSON request: %s" % e)


class CommandServer(object):
    """push_port() gives the port pushed state leaves from (0: none), told to a proven peer."""

    def __init__(self, port, log, host=limits.HOST, push_port=lambda: 0, clock=time.monotonic):
        self._log = log
        self._refusal = RefusalLog(log, clock)
        self._push_port = push_port
        self._clock = clock
        self._connections = []
        self._accept_failing = False  # logs a failing accept once, not at every tick
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((host, port))
            listener.listen(limits.LISTEN_BACKLOG)
            listener.setblocking(False)
        except OSError:
            listener.close()
            raise
        self._listener = listener
        self.port = listener.getsockname()[1]
        # One system call per tick finds the sockets with input, however many connections idle.
        self._selector = selectors.DefaultSelector()
        self._selector.register(listener, selectors.EVENT_READ)

    def poll(self, handle):
        """One tick on Live's thread, with handle(request) -> reply; returns the commands carried out."""
        if self._listener is None:
            return 0
        now = self._clock()
        ready = set(key.fileobj for key, _ in self._selector.select(0))
        if self._listener in ready:
            ready.update(self._accept(now))  # a request may have come with the connect: read it now
        done = 0
        for conn in self._connections:
            try:
                conn.write()  # replies left from earlier ticks first: it may make room to read
                if conn.sock in ready:
                    conn.read(now)
                done += self._answer_waiting(conn, handle, now)
                conn.write()
            except Exception as e:  # a bug here must not stop the other connections or the tick
                self._log("connection dropped: %s\n%s" % (e, traceback.format_exc()))
                conn.broken = True
        alive = []
        for conn in self._connections:
            if conn.finished() or self._timed_out(conn, now):
                self._drop(conn)  # a peer that closed or reset leaves quietly
            else:
                alive.append(conn)
        self._connections = alive
        return done

    def stop(self):
        """Closes the listener and every connection; idempotent."""
        if self._listener is None:
            return
        for conn in self._connections:
            self._drop(conn)
        self._connections = []
        self._selector.unregister(self._listener)
        self._selector.close()
        self._listener.close()
        self._listener = None

    def _drop(self, conn):
        self._selector.unregister(conn.sock)
        conn.close()

    def _timed_out(self, conn, now):
        if not conn.proven:
            if now - conn.accepted_at < limits.PROVE_SECONDS:
                return False
            self._refusal("closed a connection that did not prove the bridge's secret within %g s"
                          % limits.PROVE_SECONDS)
            return True
        if now - conn.last_input < limits.IDLE_SECONDS:
            return False
        self._refusal("closed a bridge's connection silent for %g s (the bridge reconnects)" % limits.IDLE_SECONDS)
        return True

    def _make_room(self):
        """Drops the oldest unproven connection while as many wait as may."""
        waiting = [conn for conn in self._connections if not conn.proven]
        while len(waiting) >= limits.MAX_UNPROVEN:
            oldest = waiting.pop(0)  # the list is in the order of the accepts
            self._connections.remove(oldest)
            self._drop(oldest)
            self._refusal("closed the oldest of %d connections waiting to prove the bridge's secret, to make room"
                          % limits.MAX_UNPROVEN)

    def _accept(self, now):
        """Accepts the connects waiting, up to a tick's share; returns the new sockets."""
        accepted = []
        for _ in range(limits.MAX_ACCEPTS_PER_TICK):
            try:
                sock, _ = self._listener.accept()
            except (BlockingIOError, InterruptedError):
                return accepted
            except ConnectionError:
                continue  # the client gave up before it was accepted
            except OSError as e:  # out of descriptors, say: try again next tick
                if not self._accept_failing:
                    self._log("accept failed: %s" % e)
                self._accept_failing = True
                return accepted
            self._accept_failing = False
            self._make_room()
            try:
                conn = Connection(sock, now)
                self._selector.register(sock, selectors.EVENT_READ)
            except OSError:
                sock.close()  # reset before it could be set up
                continue
            self._connections.append(conn)
            accepted.append(sock)
        return accepted

    def _proven_count(self):
        return sum(1 for conn in self._connections if conn.proven)

    def _answer_waiting(self, conn, handle, now):
        done = 0
        while conn.answering():
            kind, text = conn.framer.next()
            if kind == NONE:
                if conn.framer.buffered() <= conn.request_limit():
                    break
                if not conn.proven:
                    self._pass_gate(conn, None, now)  # far longer than hello or prove: refused
                    break
                conn.queue(encode_reply(error_reply("Request too large")))
                conn.refused = True
                break
            if kind == FOREIGN:
                # Not a request of the bridge (an HTTP request from a web page, say): nothing
                # is answered, nothing further is read.
                self._refusal("closed a connection that sent bytes that are not a request of the bridge"
                              " (a web page or another program)")
                conn.broken = True
                break
            if not conn.proven:
                self._pass_gate(conn, _parse(text)[0], now)
                continue
            if kind == GARBAGE:
                reply = error_reply("Invalid request: expected a JSON object")
            else:
                request, reply = _parse(text)
                if reply is None:
                    reply = handle(request)
                    done += 1
            conn.queue(encode_reply(reply))
        return done

    def _pass_gate(self, conn, request, now):
        """request: the parsed JSON, None when it was not JSON."""
        proven = self._proven_count()
        full = proven if proven >= limits.MAX_PROVEN else None
        reply, refusal = conn.gate.take(request, full, self._push_port())
        conn.queue(encode_reply(reply))
        if refusal is not None:
            self._refusal(refusal)
            conn.refused = True
        elif conn.proven:
            conn.prove(now)
