"""The bridge as a process for the Python load drivers: started on a free port against a given
Live port, with everything but the HTTP API and the Live link switched off, and one HTTP request
read to its end."""
import os
import socket
import subprocess

from ready_line import wait_for_line

HTTP_TIMEOUT_S = 120


def start_bridge(build_dir, live_port, home):
    """(process, HTTP port) of a bridge whose Live is on 127.0.0.1:`live_port`."""
    env = dict(os.environ, HOME=home, CORVALINK_PORT="0", CORVALINK_NO_BONJOUR="1", CORVALINK_NO_MIDI="1",
               CORVALINK_NO_UDP_PUSH="1", ABLETON_HOST="127.0.0.1", ABLETON_PORT=str(live_port),
               ABLETON_UDP_PORT="9")
    proc = subprocess.Popen([os.path.join(build_dir, "bin", "corvalink-bridge")], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, universal_newlines=True)
    return proc, int(wait_for_line(proc, r" ready on .*http://[^ :]+:(\d+)").group(1))


def http(port, method, path, body=b""):
    """(status, body) of one request on a connection of its own, read to the end."""
    head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n" \
           "Content-Length: %d\r\n\r\n" % (method, path, len(body))
    with socket.create_connection(("127.0.0.1", port), timeout=HTTP_TIMEOUT_S) as s:
        s.sendall(head.encode() + body)
        data = b""
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            data += chunk
    status = int(data.split(b" ", 2)[1]) if data.startswith(b"HTTP/1.1 ") else 0
    return status, data.split(b"\r\n\r\n", 1)[-1]
