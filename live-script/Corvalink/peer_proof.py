# The bridge's secret as this script finds it, and the proof a peer gives of holding it: the
# bridge writes the secret beside its PIN at its first start; both sides find the file with the
# same rule. The secret and the proofs never go to a log or a reply.
import hashlib
import hmac
import os
import re
import secrets

HOME_VARIABLES = ("HOME", "USERPROFILE")  # the first that is set and not empty is the home
SECRET_PARTS = (".corvalink", "live-secret")
UNKNOWN_HOME = "~"  # shown in messages when neither variable says where the home is
MAX_SECRET_FILE_READ = 4096  # bytes: the first line is 64 characters; more is not a secret
PROOF_CONTEXT = b"corvalink-live:"
CHALLENGE_BYTES = 16  # 32 hex characters, fresh per connection

_SECRET = re.compile(r"[0-9a-f]{64}\Z")
_PROOF = re.compile(r"[0-9a-f]{40}\Z")


def secret_path(environ=None):
    """Where the secret is, or None when no home is known."""
    environ = os.environ if environ is None else environ
    for name in HOME_VARIABLES:
        home = environ.get(name, "")
        if home:
            return os.path.join(home, *SECRET_PARTS)
    return None


def shown_path(path):
    """The path as messages name it, also when no home is known."""
    if path is not None:
        return path
    return os.path.join(UNKNOWN_HOME, *SECRET_PARTS) + " (neither %s is set)" % " nor ".join(HOME_VARIABLES)


def read_secret(path):
    """(secret text, None), or (None, why it cannot be used) in plain words without its content."""
    if path is None:
        return None, "no home folder is known"
    try:
        with open(path, "rb") as f:
            head = f.read(MAX_SECRET_FILE_READ)
    except OSError as e:
        return None, "it cannot be read (%s)" % (e.strerror or type(e).__name__)
    line = head.split(b"\n", 1)[0]
    if line.endswith(b"\r"):  # written on Windows
        line = line[:-1]
    try:
        text = line.decode("ascii")
    except UnicodeDecodeError:
        text = ""
    if not _SECRET.match(text):
        return None, "its first line is not 64 lowercase hexadecimal characters"
    return text, None


def new_challenge():
    return secrets.token_hex(CHALLENGE_BYTES)


def expected_proof(secret, challenge):
    """hex(HMAC-SHA1), keyed with the secret's text itself, of the context and the challenge."""
    return hmac.new(secret.encode("ascii"), PROOF_CONTEXT + challenge.encode("ascii"), hashlib.sha1).hexdigest()


def proof_matches(expected, given):
    """given is a 40-character lowercase hex text equal to expected; compared in constant time."""
    if not isinstance(given, str) or not _PROOF.match(given):
        return False
    return hmac.compare_digest(expected.encode("ascii"), given.encode("ascii"))
