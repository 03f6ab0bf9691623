# Stands in for the Max for Live smooth device: OSC datagrams on UDP ("/vol" track volume,
# "/pan" track pan, "/send" track send value) applied to the set on Live's thread. Malformed
# datagrams and moves that address nothing are dropped, as the device drops them.
import socket
import struct
import threading

MAX_DATAGRAM = 1024
POLL_SECONDS = 0.2


def _padded_string(data, at):
    end = data.index(b"\0", at)
    return data[at:end].decode("ascii"), (end + 4) & ~3


def decode(data):
    """(address, [args]) or None; integer tags give ints, float tags floats."""
    try:
        address, at = _padded_string(data, 0)
        tags, at = _padded_string(data, at)
        if not address.startswith("/") or not tags.startswith(","):
            return None
        args = []
        for tag in tags[1:]:
            if tag == "i":
                args.append(struct.unpack(">i", data[at:at + 4])[0])
            elif tag == "f":
                args.append(struct.unpack(">f", data[at:at + 4])[0])
            else:
                return None
            at += 4
        return address, args
    except (ValueError, struct.error, UnicodeDecodeError):
        return None


def apply(song, address, args):
    """Applies one move to the song (on Live's thread); False when it addresses nothing."""
    def clamp(param, v):
        param.value = min(max(float(v), param.min), param.max)

    tracks = song.tracks
    if not args or not isinstance(args[0], int) or not 0 <= args[0] < len(tracks):
        return False
    mixer = tracks[args[0]].mixer_device
    if address == "/vol" and len(args) == 2:
        clamp(mixer.volume, args[1])
    elif address == "/pan" and len(args) == 2:
        clamp(mixer.panning, args[1])
    elif address == "/send" and len(args) == 3 and isinstance(args[1], int) and 0 <= args[1] < len(mixer.sends):
        clamp(mixer.sends[args[1]], args[2])
    else:
        return False
    return True


class OscInput(object):
    def __init__(self, host, port):
        self._host = host
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._sock.bind(("127.0.0.1", port))
        self._sock.settimeout(POLL_SECONDS)
        self.port = self._sock.getsockname()[1]
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._loop, name="osc-input")
        self._thread.daemon = True

    def start(self):
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join(2.0)
        self._sock.close()

    def _loop(self):
        while not self._stop.is_set():
            try:
                data = self._sock.recv(MAX_DATAGRAM + 1)
            except socket.timeout:
                continue
            except OSError:
                return
            message = decode(data) if len(data) <= MAX_DATAGRAM else None
            if message is not None:
                self._host.call(lambda: apply(self._host.song, *message))
