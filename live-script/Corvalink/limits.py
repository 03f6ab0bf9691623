# Every limit and wire constant of the control script, named once.

# Where the bridge finds the script: this machine only.
HOST = "127.0.0.1"
DEFAULT_PORT = 9877
PORT_ENV = "CORVALINK_SCRIPT_PORT"  # lets tests and side-by-side runs pick another port (0: any)

# Command channel, polled on Live's thread at each tick.
READ_CHUNK = 64 * 1024              # bytes per recv
MAX_REQUEST_BYTES = 16 * 1024 * 1024  # a request still incomplete beyond this is refused, then closed
# Before the proof of the bridge's secret (bridge_gate.py) a connection is "unproven": only hello
# and prove are taken, each far below this many bytes; more is refused and closed.
MAX_UNPROVEN_REQUEST_BYTES = 1024
MAX_UNPROVEN = 8            # connections waiting to prove at once; a new one beyond drops the oldest, so
                            # a local process holding idle connections can never keep the bridge out
PROVE_SECONDS = 5.0         # from the accept: a connection not proven by then is closed
MAX_PROVEN = 31             # proven connections: the bridge keeps one; the rest for tools and tests
IDLE_SECONDS = 60.0         # a proven connection that sends nothing for this long is closed (the
                            # bridge asks for the transport every few seconds, and reconnects)
LISTEN_BACKLOG = 64         # connects that can wait between two ticks; a full set and then some
MAX_ACCEPTS_PER_TICK = LISTEN_BACKLOG  # so that a flood of connects takes a bounded time of the tick
REFUSAL_LOG_SECONDS = 60.0  # the same refusal is logged at most once in this long, with a count after
# A connection whose unsent replies exceed this is neither read nor answered until its peer has
# taken them, so a client that sends without reading holds at most this much (plus one reply).
MAX_PENDING_OUTPUT = 4 * 1024 * 1024

# Pushed state (push/): JSON datagrams to the bridge on HOST, sent at the ticks.
DEFAULT_PUSH_PORT = 9879
PUSH_PORT_ENV = "CORVALINK_PUSH_PORT"  # where the bridge listens; 0 or not a port number: the default
MAX_DATAGRAM = 8191          # bytes the bridge reads from one datagram: larger messages go in parts
MAX_PUSHED_NAME = 500        # characters of a clip name in a slot message, so that one slot always fits
POSITION_INTERVAL = 0.05     # seconds: while playing, the song position goes at most 20 times a second
HEARTBEAT_INTERVAL = 1.0     # seconds: the song state goes at least this often (the bridge's polling
                             # of the transport rests while it comes, and wakes after 1.2 s without)
METER_INTERVAL = 0.05        # seconds between two readings of the output meters (20 a second)
METER_SILENCE = 0.001        # a level at or below this is silence: no meters go while all are
METER_DECIMALS = 3

# Live's fast timer (Live.Base.Timer), in milliseconds: the script ticks on it as well as on
# update_display (about every 100 ms); Live runs it no faster than its own main loop allows.
TIMER_INTERVAL_MS = 10
MAX_LOGGED_TICK_ERRORS = 32  # kinds of error a tick raised that go to Live's log (each once)

# Lists that could grow without bound are capped so that a reply stays far below the bridge's
# 8 MiB reply limit (a note is about 80 bytes of JSON, a parameter about 110).
MAX_NOTES = 16384         # notes read from or written to one clip
MAX_PARAMETERS = 256      # parameters listed for one device (the bridge keeps the first 128)
MAX_DRUM_PADS = 128       # one per MIDI note
MAX_CLIP_LENGTH = 4096.0  # beats, for a new clip
MAX_ENVELOPE_POINTS = 4096  # breakpoints written to one clip envelope (more is refused)
MAX_ENVELOPE_STEPS = 1024   # values read from one envelope (a read asks for 2 to this many)
MIN_ENVELOPE_STEPS = 2
# Live's browser holds thousands of samples and presets: a folder lists at most
# MAX_BROWSER_ITEMS children (then "children_truncated" / "items_truncated" is set), a tree
# read lists at most MAX_BROWSER_TREE_ITEMS items in all, and looking an item up by URI
# visits at most MAX_BROWSER_VISITS items.
MAX_BROWSER_ITEMS = 500
MAX_BROWSER_TREE_ITEMS = 5000
MAX_BROWSER_VISITS = 20000
BROWSER_TREE_DEPTH = 3      # category, device or folder, preset
MAX_COPY_BARS = 1024        # bars of a scene copied into the arrangement
CUE_TOLERANCE = 0.05        # beats: a cue point this close to a time is "at" that time

# Live's own ranges that commands check before touching the set.
MIN_TEMPO = 20.0
MAX_TEMPO = 999.0
PALETTE_SIZE = 70
MIDI_NOTES = 128
MAX_RETURN_TRACKS = 12
MAX_SONG_TIME = 1.0e6  # beats

# The dB estimate of a fader position, where a number is wanted rather than Live's display text:
# 0 dB at Live's unity position, 40 dB per unit of fader travel, silence below a floor.
UNITY_VOLUME = 0.85
DB_PER_VOLUME_UNIT = 40.0
SILENT_VOLUME = 0.0001
SILENT_DB = -70.0
