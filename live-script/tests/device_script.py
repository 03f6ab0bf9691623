# The smooth device's Node script run under the real `node`, as Max's [node.script] runs it but
# with the tests' stand-in of 'max-api' (node_max_api/, found through NODE_PATH): what it posts
# and what it sends out of its outlet arrive here as records, in order.
import json
import os
import queue
import re
import shutil
import subprocess
import threading

from tests import targets

DEVICE = os.path.join(targets.LIVE_SCRIPT, "device")
MAX_API_STANDIN = os.path.join(targets.LIVE_SCRIPT, "tests", "node_max_api")
PATCH = os.path.join(DEVICE, "Tessarune-LOM-Smooth.maxpat")
_LISTENING = re.compile(r"listening on ([0-9.]+):(\d+)")


def node_binary():
    return shutil.which("node") or shutil.which("nodejs")


def node_script_box(patcher):
    """The words of the patch's one [node.script] box; AssertionError when it has none."""
    boxes = [b["box"]["text"].split() for b in patcher["boxes"] if b["box"].get("text", "").startswith("node.script ")]
    if len(boxes) != 1:
        raise AssertionError("the patch runs %d Node scripts, not one" % len(boxes))
    return boxes[0]


def script_arguments(words):
    """What [node.script] hands the script: the atoms of its @args attribute."""
    if "@args" not in words:
        return []
    args = []
    for word in words[words.index("@args") + 1:]:
        if word.startswith("@"):  # the next attribute
            break
        args.append(word)
    return args


def patch_script_path():
    """The script the committed patch runs, in the device folder where Max finds it."""
    with open(PATCH) as f:
        return os.path.join(DEVICE, node_script_box(json.load(f)["patcher"])[1])


class DeviceScript(object):
    """The device's script as a process; args as @args would give them (["0"]: any free port)."""

    def __init__(self, args, script=None):
        env = dict(os.environ, NODE_PATH=MAX_API_STANDIN)
        self._proc = subprocess.Popen([node_binary(), script or patch_script_path()] + list(args),
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                      universal_newlines=True)
        self._records = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=lambda: self.stderr.extend(self._proc.stderr), daemon=True).start()

    def _read(self):
        for line in self._proc.stdout:
            self._records.put(json.loads(line))
        self._records.put(None)  # the process ended

    @property
    def pid(self):
        return self._proc.pid

    def next_record(self, timeout):
        """The next {"outlet": [...]} or {"post": text, "level": ...}; None when the script ended
        or nothing came in time."""
        try:
            return self._records.get(timeout=timeout)
        except queue.Empty:
            return None

    def next_post(self, timeout):
        record = self.next_record(timeout)
        if record is None or "post" not in record:
            raise AssertionError("expected a post, got %r (stderr: %s)" % (record, "".join(self.stderr)[-2000:]))
        return record

    def next_outlet(self, timeout):
        record = self.next_record(timeout)
        if record is None or "outlet" not in record:
            raise AssertionError("expected an outlet, got %r (stderr: %s)" % (record, "".join(self.stderr)[-2000:]))
        return record["outlet"]

    def wait_listening(self, timeout):
        """(address, port) from the script's first post, which must say where it listens."""
        post = self.next_post(timeout)
        m = _LISTENING.search(post["post"])
        if m is None:
            raise AssertionError("the script does not say where it listens: %r" % post)
        return m.group(1), int(m.group(2))

    def ended(self, timeout):
        """True once the process has ended by itself, False if it still runs after timeout."""
        try:
            self._proc.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        if self._proc.poll() is None:
            self._proc.kill()
        self._proc.wait()
        self._proc.stdout.close()
        self._proc.stderr.close()
