# Pushes what changes in the Live set to the bridge as JSON datagrams on 127.0.0.1 (song,
# slots, mixer, meters, structure, selection; the top-level README's "What Live pushes" has the
# format): listeners note the changes (observers.py, changes.py), the tick reads and sends them
# (pusher.py, messages.py, sender.py).
import os

from .. import limits
from .pusher import Pusher  # noqa: F401


def configured_port():
    """The bridge's push port from CORVALINK_PUSH_PORT; the default when unset, 0 or not a port."""
    text = os.environ.get(limits.PUSH_PORT_ENV, "").strip()
    try:
        port = int(text)
    except ValueError:
        return limits.DEFAULT_PUSH_PORT
    return port if 0 < port <= 65535 else limits.DEFAULT_PUSH_PORT
