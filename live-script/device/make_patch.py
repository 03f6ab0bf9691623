# Writes Tessarune-LOM-Smooth.maxpat, the Max for Live smooth device, as Max's patcher JSON:
# run it after changing the device here, and commit both files. The bridge finds the device
# in the set by that name, so the device must be saved in Max under it (README.md).
#
# The device hears the bridge's OSC moves on UDP 127.0.0.1:9878 through a Node for Max script
# (corvalink_smooth_receiver.js, beside the patch), never from another host: Max's [udpreceive]
# listens on every interface and cannot say who sent a datagram, so the patch could not refuse
# the LAN. The script hands each move on as the Max message [udpreceive] gave, and the patch sets
# the addressed parameter through Live's object model:
#   /vol  track volume        -> live_set tracks T mixer_device volume     (0..1)
#   /pan  track pan           -> live_set tracks T mixer_device panning    (-1..1)
#   /send track send value    -> live_set tracks T mixer_device sends S    (0..1)
# Each chain stores the clipped value, navigates live.path to the parameter, and only once an
# object id comes back (never "id 0", a move that addresses nothing) hands the id to
# live.object and sets the stored value: the last value a control received wins. [deferlow]
# right after [node.script] moves every message to the end of Max's main-thread queue, in
# order, whichever thread the Node messages arrive on (Max does not say): there the object
# model answers at once, so a chain's goto and set never interleave with the next move's.
import json
import os

PORT = 9878  # the bridge's default ABLETON_UDP_PORT, handed to the script as its argument
DEVICE_NAME = "Tessarune-LOM-Smooth"
# Max's search path is flat: a name no other device's script is likely to have.
RECEIVER_SCRIPT = "corvalink_smooth_receiver.js"
HERE = os.path.dirname(os.path.abspath(__file__))
PATCH_PATH = os.path.join(HERE, DEVICE_NAME + ".maxpat")
RECEIVER_PATH = os.path.join(HERE, RECEIVER_SCRIPT)

# (address, unpack arguments, LOM path message, clip range)
MOVES = [
    ("/vol", "0 0.", "goto live_set tracks $1 mixer_device volume", "0. 1."),
    ("/pan", "0 0.", "goto live_set tracks $1 mixer_device panning", "-1. 1."),
    ("/send", "0 0 0.", "goto live_set tracks $1 mixer_device sends $2", "0. 1."),
]

# Inlets and outlets as Max gives them, by the object's first word.
_PORTS = {
    "node.script": (1, ["", ""]),  # the script's messages, then its lifecycle
    "deferlow": (1, [""]),
    "route": (2, None),  # one outlet per selector plus the unmatched one
    "unpack": (1, None),  # one outlet per argument
    "pack": (None, [""]),  # one inlet per argument
    "clip": (3, [""]),
    "f": (2, ["float"]),
    "live.path": (1, ["", "", ""]),
    "sel": (2, ["bang", ""]),
    "t": (1, None),
    "prepend": (1, [""]),
    "live.object": (2, [""]),
    "plugin~": (2, ["signal", "signal"]),
    "plugout~": (2, []),
}


class Patch(object):
    def __init__(self):
        self.boxes = []
        self.lines = []

    def _add(self, box):
        box["id"] = "obj-%d" % (len(self.boxes) + 1)
        self.boxes.append({"box": box})
        return box["id"]

    def obj(self, text, x, y, width=None):
        words = text.split()
        inlets, outlets = _PORTS[words[0]]
        args = words[1:]
        if words[0] == "route":
            outlets = [""] * (len(args) + 1)
        elif words[0] == "unpack":
            outlets = ["float" if a.endswith(".") else "int" for a in args]
        elif words[0] == "t":
            outlets = [{"b": "bang", "i": "int", "f": "float", "l": ""}[a] for a in args]
        elif words[0] == "pack":
            inlets = len(args)
        return self._add({
            "maxclass": "newobj",
            "text": text,
            "numinlets": inlets,
            "numoutlets": len(outlets),
            "outlettype": outlets,
            "patching_rect": [x, y, width or max(40, 7 * len(text) + 12), 22],
        })

    def message(self, text, x, y):
        return self._add({
            "maxclass": "message",
            "text": text,
            "numinlets": 2,
            "numoutlets": 1,
            "outlettype": [""],
            "patching_rect": [x, y, 7 * len(text) + 12, 22],
        })

    def comment(self, text, x, y, width, presentation=False):
        box = {
            "maxclass": "comment",
            "text": text,
            "numinlets": 1,
            "numoutlets": 0,
            "patching_rect": [x, y, width, 20],
        }
        if presentation:
            box["presentation"] = 1
            box["presentation_rect"] = [8, 8, width, 20]
        return self._add(box)

    def wire(self, source, outlet, destination, inlet):
        self.lines.append({"patchline": {"source": [source, outlet], "destination": [destination, inlet]}})


def move_chain(p, route, outlet, x, unpack_args, goto, clip_range):
    """One address: its list of numbers in, the parameter set in Live out."""
    ints = len(unpack_args.split()) - 1
    unpack = p.obj("unpack " + unpack_args, x, 160)
    p.wire(route, outlet, unpack, 0)
    clip = p.obj("clip " + clip_range, x + 150, 190)
    p.wire(unpack, ints, clip, 0)
    value = p.obj("f", x + 150, 370)
    p.wire(clip, 0, value, 1)
    path_msg = p.message(goto, x, 220)
    if ints == 1:
        p.wire(unpack, 0, path_msg, 0)
    else:
        indices = p.obj("pack" + " 0" * ints, x, 190)
        for i in range(ints):
            p.wire(unpack, i, indices, i)
        p.wire(indices, 0, path_msg, 0)
    path = p.obj("live.path", x, 250)
    p.wire(path_msg, 0, path, 0)
    found = p.obj("route id", x, 280)
    p.wire(path, 0, found, 0)
    nonzero = p.obj("sel 0", x, 310)
    p.wire(found, 0, nonzero, 0)
    then = p.obj("t b i", x, 340)
    p.wire(nonzero, 1, then, 0)
    as_id = p.obj("prepend id", x + 60, 370)
    p.wire(then, 1, as_id, 0)
    p.wire(then, 0, value, 0)
    setter = p.obj("prepend set value", x + 150, 400)
    p.wire(value, 0, setter, 0)
    target = p.obj("live.object", x, 430)
    p.wire(as_id, 0, target, 1)
    p.wire(setter, 0, target, 0)


def build():
    p = Patch()
    p.comment("Corvalink smooth moves, UDP 127.0.0.1:%d" % PORT, 20, 10, 260, presentation=True)
    p.comment("OSC from the bridge on this machine: /vol T v, /pan T v, /send T S v (zero-based indices)",
              20, 40, 520)
    receive = p.obj("node.script %s @autostart 1 @args %d" % (RECEIVER_SCRIPT, PORT), 20, 70)
    main_thread = p.obj("deferlow", 20, 100)
    p.wire(receive, 0, main_thread, 0)
    route = p.obj("route " + " ".join(m[0] for m in MOVES), 20, 130)
    p.wire(main_thread, 0, route, 0)
    for i, (_, unpack_args, goto, clip_range) in enumerate(MOVES):
        move_chain(p, route, i, 20 + 340 * i, unpack_args, goto, clip_range)
    # An audio effect passes its track's sound through untouched.
    audio_in = p.obj("plugin~", 20, 500)
    audio_out = p.obj("plugout~", 20, 560)
    p.wire(audio_in, 0, audio_out, 0)
    p.wire(audio_in, 1, audio_out, 1)
    return {
        "patcher": {
            "fileversion": 1,
            "appversion": {"major": 8, "minor": 6, "revision": 0, "architecture": "x64", "modernui": 1},
            "classnamespace": "box",
            "rect": [80.0, 80.0, 1100.0, 640.0],
            "openinpresentation": 1,
            "default_fontsize": 10.0,
            "default_fontface": 0,
            "default_fontname": "Arial Bold",
            "gridonopen": 1,
            "gridsize": [15.0, 15.0],
            "boxes": p.boxes,
            "lines": p.lines,
            "dependency_cache": [],
            "autosave": 0,
        }
    }


def main():
    with open(PATCH_PATH, "w") as f:
        json.dump(build(), f, indent=1, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
