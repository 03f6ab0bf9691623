# The command channel: a TCP listener on 127.0.0.1 and one thread per connection, each reading
# requests one after another and answering each with one reply (compact JSON and "\n").
# Nothing here touches Live: a well-formed request goes to the tick queue and the connection
# thread waits for Live's thread to answer it; malformed input is answered right here.
import json
import socket
import threading

from . import limits
from .framing import GARBAGE, NONE, RequestFramer
from .replies import error_reply, encode_reply


def _reject_constant(name):
    raise ValueError("Unexpected %s" % name)


def _parse(text):
    """The request object, or an error reply for bytes that are not one JSON value."""
    try:
        return json.loads(text.decode("utf-8"), parse_constant=_reject_constant), None
    except (ValueError, UnicodeDecodeError, RecursionError) as e:
        return None, error_reply("Invalid JSON request: %s" % e)


class CommandServer(object):
    def __init__(self, queue, port, log, host=limits.HOST):
        self._queue = queue
        self._log = log
        self._stop = threading.Event()
        self._lock = threading.Lock()  # guards _connections
        self._connections = {}
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind((host, port))
        self._listener.listen(16)
        self._listener.settimeout(limits.ACCEPT_POLL_SECONDS)
        self.port = self._listener.getsockname()[1]
        self._acceptor = threading.Thread(target=self._accept_loop, name="corvalink-accept")
        self._acceptor.daemon = True

    def start(self):
        self._acceptor.start()

    def stop(self):
        """Closes the listener and every connection; idempotent. Never waits on Live's thread."""
        self._stop.set()
        with self._lock:
            conns = list(self._connections.values())
        for conn in conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        # The accept loop sees the flag within ACCEPT_POLL_SECONDS; Live's thread does not wait.
        self._listener.close()

    def _accept_loop(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._listener.accept()
            except socket.timeout:
                continue
            except OSError:
                if not self._stop.is_set():
                    self._log("accept failed; listener closed")
                return
            with self._lock:
                full = len(self._connections) >= limits.MAX_CONNECTIONS
                if not full:
                    self._connections[id(conn)] = conn
            if full:
                self._log("connection refused: %d already open" % limits.MAX_CONNECTIONS)
                conn.close()
                continue
            conn.settimeout(None)
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            t = threading.Thread(target=self._serve, args=(conn,), name="corvalink-conn")
            t.daemon = True
            t.start()

    def _serve(self, conn):
        try:
            self._serve_requests(conn)
        except OSError:
            pass  # the peer went away mid-request or mid-reply: nothing to answer
        finally:
            with self._lock:
                self._connections.pop(id(conn), None)
            try:
                conn.close()
            except OSError:
                pass

    def _serve_requests(self, conn):
        framer = RequestFramer()
        while not self._stop.is_set():
            data = conn.recv(limits.READ_CHUNK)
            if not data:
                return
            framer.append(data)
            while True:
                kind, text = framer.next()
                if kind == NONE:
                    break
                if kind == GARBAGE:
                    reply = error_reply("Invalid request: expected a JSON object")
                else:
                    reply = self._answer(text)
                if reply is None:
                    return  # stopping: Live's thread will not answer
                conn.sendall(encode_reply(reply))
            if framer.buffered() > limits.MAX_REQUEST_BYTES:
                conn.sendall(encode_reply(error_reply("Request too large")))
                return

    def _answer(self, text):
        request, error = _parse(text)
        if error is not None:
            return error
        command = self._queue.submit(request)
        while not command.wait(limits.ACCEPT_POLL_SECONDS):
            if self._stop.is_set():
                return None
        return command.reply
