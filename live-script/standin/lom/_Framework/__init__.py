# A stand-in for Live's _Framework package: only what a control script built on ControlSurface
# uses from it.
