# What a connection must do before the script acts for it: say hello, then prove with the
# challenge it was given that it holds the bridge's secret. One gate per connection; it sees only
# the connection's first two requests, and answers each with the reply to send and, for a refusal,
# the reason to log (plain words, never the secret or a proof). The connection is closed after a
# refusal's reply.
from . import peer_proof
from .replies import error_reply, success_reply

PROTOCOL = 1
HELLO = "hello"
PROVE = "prove"

NOT_SHOWN = "Corvalink control script: this client did not show the bridge's secret; connection closed"
NO_SECRET = "Corvalink control script: no secret at %s; start corvalink-bridge once as the user who runs Live"
MISMATCH = ("Corvalink control script: the bridge's secret does not match %s; start corvalink-bridge as the user"
            " who runs Live")
FULL = "Corvalink control script: %d bridges already connected; connection closed"


def _kind(request):
    return request.get("type") if isinstance(request, dict) else None


class BridgeGate(object):
    def __init__(self):
        self.proven = False
        self._expected = None  # the proof the challenge asks for, once hello was answered
        self._path = None      # the secret file that proof comes from, for the messages

    def take(self, request, full, push_port):
        """(reply, refusal): request is the parsed JSON or None when it was not JSON; full is
        the number of proven connections when no other may join, else None; push_port is the
        port pushed state leaves from (0: none). refusal is None or the reason to log."""
        if self._expected is None:
            return self._hello(request)
        return self._prove(request, full, push_port)

    def _hello(self, request):
        if _kind(request) != HELLO:
            return error_reply(NOT_SHOWN), "a client's first request was not hello (not the bridge, or an older one)"
        path = peer_proof.secret_path()
        secret, why = peer_proof.read_secret(path)
        shown = peer_proof.shown_path(path)
        if secret is None:
            return error_reply(NO_SECRET % shown), "refused the bridge: no secret at %s: %s" % (shown, why)
        challenge = peer_proof.new_challenge()
        self._expected = peer_proof.expected_proof(secret, challenge)
        self._path = shown
        return success_reply({"challenge": challenge, "protocol": PROTOCOL}), None

    def _prove(self, request, full, push_port):
        if _kind(request) != PROVE:
            return error_reply(NOT_SHOWN), "a client's second request was not a proof of the bridge's secret"
        params = request.get("params")
        given = params.get("proof") if isinstance(params, dict) else None  # none at all: no match either
        if not peer_proof.proof_matches(self._expected, given):
            return (error_reply(MISMATCH % self._path),
                    "refused a client: its proof does not match the secret at %s" % self._path)
        if full is not None:
            return error_reply(FULL % full), "refused a bridge: %d bridges are already connected" % full
        self.proven = True
        self._expected = None
        return success_reply({"push_port": push_port}), None
