# The command channel: a non-blocking TCP listener on 127.0.0.1 and its connections, polled on
# Live's thread at each tick. A poll asks the system once which sockets have input, accepts what
# is waiting, reads those connections, carries out every complete request in order through the
# dispatcher and writes the replies (compact JSON and "\n"), all without waiting: the script has
# no thread of its own, as Live's embedded Python does not run threads safely. Malformed input is
# answered in place and never harms other requests.
import json
import selectors
import socket
import traceback

from . import limits
from .connection import Connection
from .framing import GARBAGE, NONE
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
    def __init__(self, port, log, host=limits.HOST):
        self._log = log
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
        ready = set(key.fileobj for key, _ in self._selector.select(0))
        if self._listener in ready:
            ready.update(self._accept())  # a request may have come with the connect: read it now
        done = 0
        for conn in self._connections:
            try:
                conn.write()  # replies left from earlier ticks first: it may make room to read
                if conn.sock in ready:
                    conn.read()
                done += self._answer_waiting(conn, handle)
                conn.write()
            except Exception as e:  # a bug here must not stop the other connections or the tick
                self._log("connection dropped: %s\n%s" % (e, traceback.format_exc()))
                conn.broken = True
        alive = []
        for conn in self._connections:
            if conn.finished():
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

    def _accept(self):
        """Accepts every connect waiting; returns the new sockets."""
        accepted = []
        while True:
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
            if len(self._connections) >= limits.MAX_CONNECTIONS:
                self._log("connection refused: %d already open" % limits.MAX_CONNECTIONS)
                sock.close()
                continue
            try:
                conn = Connection(sock)
                self._selector.register(sock, selectors.EVENT_READ)
            except OSError:
                sock.close()  # reset before it could be set up
                continue
            self._connections.append(conn)
            accepted.append(sock)

    @staticmethod
    def _answer_waiting(conn, handle):
        done = 0
        while conn.answering():
            kind, text = conn.framer.next()
            if kind == NONE:
                if conn.framer.buffered() > limits.MAX_REQUEST_BYTES:
                    conn.queue(encode_reply(error_reply("Request too large")))
                    conn.refused = True
                break
            if kind == GARBAGE:
                reply = error_reply("Invalid request: expected a JSON object")
            else:
                request, reply = _parse(text)
                if reply is None:
                    reply = handle(request)
                    done += 1
            conn.queue(encode_reply(reply))
        return done
