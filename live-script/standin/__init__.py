# The stand-in for Ableton Live the control script is tested on: Live's object model (lom/, the
# `Live` and `_Framework` modules a script imports), a builder for the simulator's sets, and a
# host that ticks the script like Live's main thread.
import os
import sys

LOM_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lom")
if LOM_PATH not in sys.path:
    sys.path.insert(0, LOM_PATH)
