# The tests' side of the bridge's secret: a temporary home holding the secret file as the bridge
# writes it, and the proof a client gives with it, worked out here from the protocol's own terms
# (HMAC-SHA1 keyed with the secret's hex text over "corvalink-live:" and the challenge).
import hashlib
import hmac
import os
import secrets
import shutil
import tempfile

SECRET_DIR = ".corvalink"
SECRET_FILE = "live-secret"


def proof(secret, challenge):
    return hmac.new(secret.encode("ascii"), b"corvalink-live:" + challenge.encode("ascii"), hashlib.sha1).hexdigest()


class SecretHome(object):
    """A temporary folder to be HOME, with a fresh secret in it unless with_secret is false."""

    def __init__(self, with_secret=True):
        self.path = tempfile.mkdtemp(prefix="corvalink-home-")
        self.secret_path = os.path.join(self.path, SECRET_DIR, SECRET_FILE)
        self.secret = None
        if with_secret:
            self.write_secret()

    def write_secret(self, secret=None):
        """Writes the file as the bridge does (owner-only, the secret and a line feed)."""
        self.secret = secret if secret is not None else secrets.token_hex(32)
        os.makedirs(os.path.dirname(self.secret_path), mode=0o700, exist_ok=True)
        fd = os.open(self.secret_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write(self.secret + "\n")

    def environ(self, base=None):
        """base (the process's environment by default) with HOME here and no USERPROFILE."""
        env = dict(os.environ if base is None else base)
        env["HOME"] = self.path
        env.pop("USERPROFILE", None)
        return env

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


_shared = []


def shared_home():
    """One home with a secret for every target of a test run that needs no home of its own."""
    if not _shared:
        import atexit

        _shared.append(SecretHome())
        atexit.register(_shared[0].remove)
    return _shared[0]
