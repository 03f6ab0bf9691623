# Serves the control script on the stand-in: builds the demo set (or a generic one), starts a
# fake Live host that loads the Corvalink surface and ticks it as Live does (update_display every
# --tick-ms, and Live's fast timer unless --no-timer), and stands in for the smooth device on UDP.
# The script pushes the set's changes to UDP 127.0.0.1:--push-port (the bridge's), unless
# --no-push. Prints one readiness line, like the simulator's, and runs until SIGINT/SIGTERM.
import argparse
import os
import signal
import sys
import threading

_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(_HERE))  # live-script/: the Corvalink and standin packages

import standin  # noqa: E402,F401  (puts the stand-in Live modules on the path)
from standin.demo_set import demo_description, generic_description  # noqa: E402
from standin.host import DEFAULT_TICK_MS, FakeLive  # noqa: E402
from standin.osc_input import OscInput  # noqa: E402
from standin.set_builder import build_song  # noqa: E402

MAX_GENERIC_TRACKS = 4096
MAX_TICK_MS = 10000


def _set_arg(text):
    if text == "demo":
        return text
    if text.isdigit() and 1 <= int(text) <= MAX_GENERIC_TRACKS:
        return text
    raise argparse.ArgumentTypeError("expects demo or a track count from 1 to 4096")


def _port_arg(text):
    if not text.isdigit() or int(text) > 65535:
        raise argparse.ArgumentTypeError("expects a port number (0-65535)")
    return int(text)


def _push_port_arg(text):
    if not text.isdigit() or not 1 <= int(text) <= 65535:
        raise argparse.ArgumentTypeError("expects a port number (1-65535)")
    return int(text)


def _tick_arg(text):
    if not text.isdigit() or not 1 <= int(text) <= MAX_TICK_MS:
        raise argparse.ArgumentTypeError("expects milliseconds from 1 to %d" % MAX_TICK_MS)
    return int(text)


def main(argv):
    parser = argparse.ArgumentParser(prog="live-script-standin",
                                     description="The Corvalink control script on a stand-in of Live.")
    parser.add_argument("--port", type=_port_arg, default=9877, help="TCP port of the script (0: any free port)")
    parser.add_argument("--udp-port", type=_port_arg, default=9878,
                        help="UDP port of the stand-in smooth device (0: any free port)")
    parser.add_argument("--set", type=_set_arg, default="demo", help="demo, or a number of generic tracks")
    parser.add_argument("--tick-ms", type=_tick_arg, default=DEFAULT_TICK_MS,
                        help="milliseconds between update_display calls (Live: about 100)")
    parser.add_argument("--no-timer", action="store_true", help="model a Live without Live.Base.Timer")
    parser.add_argument("--push-port", type=_push_port_arg,
                        help="UDP port on 127.0.0.1 the script pushes the set's changes to, the bridge's "
                             "(default: CORVALINK_PUSH_PORT, else 9879)")
    parser.add_argument("--no-push", action="store_true", help="push nothing")
    args = parser.parse_args(argv)

    description = demo_description() if args.set == "demo" else generic_description(int(args.set))
    song = build_song(description)
    os.environ["CORVALINK_SCRIPT_PORT"] = str(args.port)
    if args.push_port is not None:
        os.environ["CORVALINK_PUSH_PORT"] = str(args.push_port)
    import Corvalink
    from Corvalink import limits
    from Corvalink.surface import CorvalinkSurface

    host = FakeLive(song, tick_ms=args.tick_ms, timer=not args.no_timer)
    # As Live loads it, unless nothing is to be pushed.
    factory = (lambda c: CorvalinkSurface(c, push_state=False)) if args.no_push else Corvalink.create_instance
    surface = host.start(factory)
    if surface.port is None:
        sys.stderr.write("live-script-standin: cannot listen on 127.0.0.1:%d\n" % args.port)
        host.stop()
        return 1
    try:
        osc = OscInput(host, args.udp_port)
    except OSError as e:
        sys.stderr.write("live-script-standin: cannot listen on udp 127.0.0.1:%d: %s\n" % (args.udp_port, e))
        host.stop()
        return 1
    osc.start()

    stop = threading.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: stop.set())
    timer = "timer %d ms" % limits.TIMER_INTERVAL_MS if surface.uses_timer else "timer off"
    pushing = "push %d" % surface.push_port if surface.push_port is not None else "push off"
    print("[corvalink-live-script] ready on 127.0.0.1:%d (udp %d, set %s, %d tracks); display tick %d ms, %s, %s"
          % (surface.port, osc.port, description["name"], len(description["tracks"]), args.tick_ms, timer, pushing),
          flush=True)
    while not stop.wait(0.5):
        pass
    osc.stop()
    host.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
