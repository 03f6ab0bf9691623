# Who may command Live through the control-script port, checked against both programs that
# serve it (the simulator and the script on its stand-in), as processes on loopback: only a
# client that proves it holds the bridge's secret is served. What a web page can send (an HTTP
# request with a JSON body), a client without the secret, a local process holding idle
# connections and a client that never proves are each refused or closed, and change nothing.
import json
import socket
import time
import unittest

from tests.bridge_secret import SecretHome, proof
from tests.targets import REPLY_SECONDS, SCRIPT, SIM, OnTarget, Target, proven

PROVE_SECONDS = 5.0   # a connection not proven this long after its accept is closed
CLOSE_DEADLINE = 30.0  # generous: how long a test waits for that to happen on a busy machine
HELLO = {"client": "corvalink-bridge", "protocol": 1}

NOT_SHOWN = "Corvalink control script: this client did not show the bridge's secret; connection closed"
NO_SECRET = "Corvalink control script: no secret at %s; start corvalink-bridge once as the user who runs Live"
MISMATCH = ("Corvalink control script: the bridge's secret does not match %s; start corvalink-bridge as the user"
            " who runs Live")


def request_text(kind, params):
    return json.dumps({"params": params, "type": kind}, separators=(",", ":"))


def http_post(port, content_type, body, origin):
    """A POST as a browser sends it from a page of origin: its head, then the body."""
    body = body.encode("utf-8")
    head = ("POST / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: keep-alive\r\nContent-Type: %s\r\n"
            "Origin: %s\r\nUser-Agent: Mozilla/5.0\r\nAccept: */*\r\nContent-Length: %d\r\n\r\n"
            % (port, content_type, origin, len(body)))
    return head.encode("ascii") + body


def form_post(port, command):
    # A text/plain form whose one field is named so that "name=value" reads as the command.
    text = request_text(command["type"], command["params"])
    return http_post(port, "text/plain", text[:-1] + ',"pad":"=x"}', "http://attacker.example")


def ending(conn, seconds=REPLY_SECONDS):
    """(what came until the peer closed, True), or (what came, False) if it is open at the deadline."""
    data = b""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return data, False
        conn.sock.settimeout(left)
        try:
            chunk = conn.sock.recv(65536)
        except socket.timeout:
            return data, False
        except ConnectionResetError:
            return data, True
        if not chunk:
            return data, True
        data += chunk


def send_quietly(conn, data):
    """Sends what it can: the peer may close before all of it is taken."""
    try:
        conn.send_raw(data)
    except (BrokenPipeError, ConnectionResetError):
        pass


class Gate(OnTarget):

    def start(self, home=None):
        target = Target(self.TARGET, home=home)
        self.addCleanup(target.stop)
        return target

    def unproven(self, target):
        conn = target.connect_unproven()
        self.addCleanup(conn.close)
        return conn

    def the_set(self, target):
        """What the refused requests would change: tempo, tracks and their names, read by a proven client."""
        session = target.result("get_session_info")
        names = [target.result("get_track_info", {"track_index": i})["name"] for i in range(session["track_count"])]
        return session["tempo"], names

    def test_what_a_web_page_can_send_is_closed_unanswered_and_changes_nothing(self):
        target = self.start()
        port = target.port
        set_tempo = {"type": "set_tempo", "params": {"tempo": 55.5}}
        delete_first = {"type": "delete_track", "params": {"track_index": 0}}
        rows = (
            (form_post(port, set_tempo), "a text/plain form posted by a page of another host"),
            (http_post(port, "text/plain;charset=UTF-8", request_text("delete_track", delete_first["params"]),
                       "http://localhost:8000"), "a no-cors fetch from a page of another local web server"),
            (b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + request_text("set_tempo", {"tempo": 61}).encode(),
             "a GET with a command after its head"),
            (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03" + request_text("set_tempo", {"tempo": 62}).encode(),
             "a TLS hello, then a command"),
            (b" " + request_text("set_tempo", {"tempo": 63}).encode(), "one blank before a command"),
            (b"[" + request_text("delete_track", {"track_index": 0}).encode() + b"]", "a command inside an array"),
        )
        before = self.the_set(target)
        for data, why in rows:
            with self.subTest(why):
                conn = self.unproven(target)
                send_quietly(conn, data)
                end = ending(conn)
                self.assertEqual(self.the_set(target), before, "nothing was carried out")
                self.assertEqual(end, (b"", True), "closed with no answer")

    def test_a_client_without_the_secret_is_told_why_and_closed(self):
        target = self.start()
        other_secret = "0123456789abcdef" * 4
        mismatch = MISMATCH % target.home.secret_path

        def first(conn):
            return None

        def after_hello(conn):
            reply = conn.request("hello", HELLO)
            self.assertEqual(reply["status"], "success", reply)
            return reply["result"]["challenge"]

        set_tempo = request_text("set_tempo", {"tempo": 55.5})
        rows = (
            (first, lambda c: set_tempo, NOT_SHOWN, "a command before hello (an older bridge, or not the bridge)"),
            (first, lambda c: request_text("prove", {"proof": "0" * 40}), NOT_SHOWN, "a proof before hello"),
            (first, lambda c: '{"type":"hello",', None, "half a hello, then nothing: no answer yet"),
            (first, lambda c: '{"type":hello}', NOT_SHOWN, "a first request that is not JSON"),
            (after_hello, lambda c: set_tempo, NOT_SHOWN, "a command instead of the proof"),
            (after_hello, lambda c: request_text("hello", HELLO), NOT_SHOWN, "hello again instead of the proof"),
            (after_hello, lambda c: request_text("prove", {"proof": 7}), mismatch, "a proof that is no text"),
            (after_hello, lambda c: request_text("prove", {}), mismatch, "a prove without its proof"),
            (after_hello, lambda c: request_text("prove", {"proof": "0" * 40}), mismatch, "a wrong proof"),
            (after_hello, lambda c: request_text("prove", {"proof": proof(other_secret, c)}), mismatch,
             "a proof made with another secret"),
            (after_hello, lambda c: request_text("prove", {"proof": proof(target.home.secret, "0" * 32)}),
             mismatch, "a proof of another challenge"),
        )
        before = self.the_set(target)
        for opening, second, message, why in rows:
            with self.subTest(why):
                conn = self.unproven(target)
                challenge = opening(conn)
                conn.send_raw(second(challenge))
                if message is None:
                    self.assertIsNone(conn.read_reply(timeout=0.5))
                    continue
                self.assertEqual(conn.read_reply(), {"status": "error", "message": message})
                self.assertEqual(ending(conn), (b"", True), "then closed")
                self.assertEqual(self.the_set(target), before)

    def test_without_the_secret_file_hello_says_where_it_looked_and_a_file_written_later_is_read(self):
        home = SecretHome(with_secret=False)
        self.addCleanup(home.remove)
        target = self.start(home)
        conn = self.unproven(target)
        self.assertEqual(conn.request("hello", HELLO),
                         {"status": "error", "message": NO_SECRET % home.secret_path})
        self.assertEqual(ending(conn), (b"", True))
        home.write_secret()  # the bridge started after Live: nothing to reload
        self.assertEqual(self.the_set(target)[1][0], "Drums")

    def test_a_bridge_gets_in_past_forty_idle_connections_and_is_served(self):
        target = self.start()
        idle = []
        for i in range(40):
            conn = self.unproven(target)
            if i % 2:
                conn.send_raw(b'{"params":{"client":')  # half a hello, held
            idle.append(conn)
        bridge = proven(target.port, target.home.secret)
        self.addCleanup(bridge.close)
        self.assertEqual(bridge.request("get_session_info")["result"]["track_count"], 5)
        second = proven(target.port, target.home.secret)
        self.addCleanup(second.close)
        self.assertEqual(second.request("get_track_info", {"track_index": 1})["result"]["name"], "Bass")

    def test_a_connection_that_does_not_prove_in_time_is_closed_and_a_proven_one_stays(self):
        target = self.start()
        silent = self.unproven(target)
        half = self.unproven(target)
        half.send_raw(b'{"params":{"client":"corvalink-bridge",')
        challenged = self.unproven(target)
        self.assertEqual(challenged.request("hello", HELLO)["status"], "success")
        bridge = proven(target.port, target.home.secret)
        self.addCleanup(bridge.close)
        for conn, why in ((silent, "silent"), (half, "half a hello"), (challenged, "a challenge never answered")):
            with self.subTest(why):
                self.assertEqual(ending(conn, PROVE_SECONDS + CLOSE_DEADLINE), (b"", True))
        self.assertEqual(bridge.request("get_session_info")["status"], "success",
                         "a proven connection silent as long is still served")


class SimulatorGate(Gate, unittest.TestCase):
    TARGET = SIM


class ScriptGate(Gate, unittest.TestCase):
    TARGET = SCRIPT


if __name__ == "__main__":
    unittest.main()
