# The script's gate inside the stand-in host, in this process, where the environment, the
# script's limits and Live's log are the test's to set and read: where the secret is looked for,
# what a first request too long for hello gets, how long a proven connection may stay silent, and
# what goes into Live's log for each refusal (once, in words, never the secret or a proof).
import json
import os
import time
import unittest
from unittest import mock

from Corvalink import limits
from tests.bridge_secret import SecretHome, proof
from tests.targets import Connection
from tests.test_bridge_gate import HELLO, NO_SECRET, NOT_SHOWN, ending, request_text
from tests.test_script_host import StandIn, eventually

DEADLINE = 20.0  # generous: the machine may be busy


class GateInLive(StandIn):
    def setUp(self):
        StandIn.setUp(self)
        self.start(tick_ms=20)

    def unproven(self):
        conn = Connection(self.surface.port)
        self.addCleanup(conn.close)
        return conn

    def new_home(self, **options):
        home = SecretHome(**options)
        self.addCleanup(home.remove)
        return home

    def test_the_secret_is_looked_for_in_the_first_home_that_is_set(self):
        home, profile, empty = self.new_home(), self.new_home(), self.new_home(with_secret=False)
        crlf, blank, short, upper, folder = (self.new_home(), self.new_home(), self.new_home(), self.new_home(),
                                             self.new_home(with_secret=False))
        with open(crlf.secret_path, "w", newline="") as f:
            f.write(crlf.secret + "\r\n")
        blank.write_secret(blank.secret + " ")
        short.write_secret(short.secret[:63])
        upper.write_secret(upper.secret.upper())
        os.makedirs(folder.secret_path)
        unknown = os.path.join("~", ".corvalink", "live-secret") + " (neither HOME nor USERPROFILE is set)"
        # (HOME, USERPROFILE, the secret to prove with or None, where the refusal says it looked, why)
        rows = (
            (home.path, profile.path, home.secret, None, "HOME first"),
            ("", profile.path, profile.secret, None, "an empty HOME counts as none"),
            (None, profile.path, profile.secret, None, "no HOME: USERPROFILE, as on Windows"),
            (empty.path, profile.path, None, empty.secret_path, "a HOME without the file does not fall back"),
            ("", "", None, unknown, "neither set: no secret, and the message says so"),
            (None, None, None, unknown, "neither in the environment"),
            (crlf.path, None, crlf.secret, None, "a line ending of Windows"),
            (blank.path, None, None, blank.secret_path, "nor is one with a blank after it"),
            (short.path, None, None, short.secret_path, "63 characters are no secret"),
            (upper.path, None, None, upper.secret_path, "capitals are no secret"),
            (folder.path, None, None, folder.secret_path, "a folder in the file's place"),
        )
        for home_dir, profile_dir, secret, looked, why in rows:
            with self.subTest(why):
                environ = dict(os.environ)
                for name, value in (("HOME", home_dir), ("USERPROFILE", profile_dir)):
                    environ.pop(name, None)
                    if value is not None:
                        environ[name] = value
                with mock.patch.dict(os.environ, environ, clear=True):
                    conn = self.unproven()
                    if secret is not None:
                        self.assertEqual(conn.handshake(secret)["status"], "success")
                        continue
                    self.assertEqual(conn.request("hello", HELLO), {"status": "error", "message": NO_SECRET % looked})
                    self.assertEqual(ending(conn), (b"", True))

    def test_a_first_request_far_longer_than_hello_is_refused_before_it_ends(self):
        conn = self.unproven()
        conn.send_raw(b'{"params":{"client":"' + b"x" * (limits.MAX_UNPROVEN_REQUEST_BYTES * 4))
        self.assertEqual(conn.read_reply(), {"status": "error", "message": NOT_SHOWN})
        self.assertEqual(ending(conn), (b"", True))

    def test_a_proven_connection_silent_for_the_idle_time_is_closed_and_one_that_talks_stays(self):
        with mock.patch.object(limits, "IDLE_SECONDS", 1.0):
            silent, talking = self.connect(), self.connect()
            deadline = time.monotonic() + DEADLINE
            closed = False
            while not closed and time.monotonic() < deadline:
                self.assertEqual(talking.request("get_session_info")["status"], "success")
                closed = ending(silent, 0.2)[1]
            self.assertTrue(closed, "the silent one was closed")
            self.assertEqual(talking.request("get_session_info")["status"], "success")
        self.assertTrue(any("silent for 1 s" in line for line in self.log), self.log)

    def test_each_refusal_goes_to_the_log_once_in_words_without_the_secret_or_a_proof(self):
        other = "fedcba9876543210" * 4
        sent = []

        def http(conn):
            conn.send_raw(b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + request_text("set_tempo", {"tempo": 60}).encode())

        def command_first(conn):
            conn.send_raw(request_text("set_tempo", {"tempo": 60}))

        def wrong_proof(conn):
            challenge = conn.request("hello", HELLO)["result"]["challenge"]
            sent.extend([proof(other, challenge), proof(self.home.secret, challenge)])
            conn.send_raw(request_text("prove", {"proof": sent[-2]}))

        rows = (
            (http, "not a request of the bridge", "an HTTP request"),
            (command_first, "first request was not hello", "a command before hello"),
            (wrong_proof, "does not match the secret at %s" % self.home.secret_path, "a wrong proof"),
        )
        for act, words, why in rows:
            with self.subTest(why):
                for _ in range(3):
                    conn = self.unproven()
                    act(conn)
                    self.assertTrue(ending(conn)[1])
                self.assertTrue(eventually(lambda: any(words in line for line in self.log)), self.log)
                self.assertEqual(len([line for line in self.log if words in line]), 1, "once for three")
        text = json.dumps(self.log)
        for secret in [self.home.secret, other] + sent:
            self.assertNotIn(secret, text)


if __name__ == "__main__":
    unittest.main()
