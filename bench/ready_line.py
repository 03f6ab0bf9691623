"""Waiting for a started process to print its ready line, for the Python load drivers."""
import re
import sys
import time

READY_TIMEOUT_S = 30


def wait_for_line(proc, pattern):
    """The first stdout line of `proc` matching `pattern`; exits when the process gives none."""
    deadline = time.monotonic() + READY_TIMEOUT_S
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        m = re.search(pattern, line)
        if m:
            return m
    sys.exit(f"no line matching {pattern!r} from {proc.args[0]}")
