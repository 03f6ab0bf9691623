"""One home for a bench run: the bridge and Live (the stand-in, in this process or not, or the
simulator) find the same secret in it, as they find the user's on a real machine, and the
bench's own clients of the script prove it as the bridge does. Importing this module points
HOME at it, so that every process the bench starts afterwards, and a stand-in host in this
process, reads that secret."""
import atexit
import contextlib
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "live-script"))

from tests.bridge_secret import SecretHome, proof  # noqa: E402,F401

_HOME = SecretHome()
atexit.register(_HOME.remove)
os.environ["HOME"] = _HOME.path
os.environ.pop("USERPROFILE", None)


def bench_home():
    return _HOME


@contextlib.contextmanager
def bridge_home():
    """The folder a bridge of the bench runs with as HOME: the run's, holding Live's secret."""
    yield _HOME.path
