#!/usr/bin/env python3
# Installs Corvalink's Live side into Ableton Live's User Library: the control script into
# "Remote Scripts/Corvalink" (replacing an older copy) and the smooth device's patch with the
# Node script it runs into "Corvalink/", side by side, since Max looks for the script in the
# patch's folder. Runs on macOS and Windows with Python 3's standard library only.
# Usage: python3 live-script/install.py [--dest USER_LIBRARY] [--dry-run]
import argparse
import ntpath
import os
import platform
import posixpath
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT_SOURCE = os.path.join(HERE, "Corvalink")
DEVICE_SOURCE = os.path.join(HERE, "device", "Tessarune-LOM-Smooth.maxpat")
DEVICE_SCRIPT_SOURCE = os.path.join(HERE, "device", "corvalink_smooth_receiver.js")
SCRIPT_FOLDER = "Remote Scripts"
DEVICE_FOLDER = "Corvalink"
# Left behind by Python, never part of the script.
SKIPPED = shutil.ignore_patterns("__pycache__", "*.pyc", "*.pyo", ".DS_Store")


def default_user_library(system, environ):
    """Live's default User Library folder for `system` (platform.system()), or None."""
    if system == "Darwin" and environ.get("HOME"):
        return posixpath.join(environ["HOME"], "Music", "Ableton", "User Library")
    if system == "Windows" and environ.get("USERPROFILE"):
        return ntpath.join(environ["USERPROFILE"], "Documents", "Ableton", "User Library")
    return None


def plan(user_library):
    """The steps of an install into `user_library`: (kind, source, destination)."""
    script_dest = os.path.join(user_library, SCRIPT_FOLDER, "Corvalink")
    steps = []
    if os.path.exists(script_dest):
        steps.append(("remove", None, script_dest))
    steps.append(("copy tree", SCRIPT_SOURCE, script_dest))
    for source in (DEVICE_SOURCE, DEVICE_SCRIPT_SOURCE):
        steps.append(("copy", source, os.path.join(user_library, DEVICE_FOLDER, os.path.basename(source))))
    return steps


def carry_out(step):
    kind, source, dest = step
    if kind == "remove":
        shutil.rmtree(dest)
    elif kind == "copy tree":
        shutil.copytree(source, dest, ignore=SKIPPED)
    else:
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copyfile(source, dest)


def main(argv):
    parser = argparse.ArgumentParser(prog="install.py",
                                     description="Installs the Corvalink control script and smooth device for Live.")
    parser.add_argument("--dest", help="Live's User Library folder (default: the one Live uses on this system)")
    parser.add_argument("--dry-run", action="store_true", help="print the steps without changing anything")
    args = parser.parse_args(argv)

    user_library = args.dest or default_user_library(platform.system(), os.environ)
    if user_library is None:
        sys.stderr.write("install.py: no default User Library on %s; give --dest\n" % platform.system())
        return 2
    if not os.path.isdir(user_library) and not args.dry_run:
        os.makedirs(user_library)
    for step in plan(user_library):
        kind, source, dest = step
        print("%s %s%s" % (kind, source + " -> " if source else "", dest))
        if not args.dry_run:
            carry_out(step)
    if args.dry_run:
        print("dry run: nothing changed")
        return 0
    print("Restart Live, choose Corvalink as a Control Surface (Preferences, Link/Tempo/MIDI) and "
          "save the smooth device once from %s (README.md)." % os.path.join(user_library, DEVICE_FOLDER))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
