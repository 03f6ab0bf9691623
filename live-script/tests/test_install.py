# The install command (live-script/install.py) run as a process into a temporary User Library:
# the installed control script must be the whole package, load from there and answer the same
# commands; the device's patch lands beside every Node script it runs; an older copy is replaced;
# a dry run changes nothing.
import filecmp
import json
import os
import subprocess
import sys
import tempfile
import unittest

from tests import targets

INSTALL = os.path.join(targets.LIVE_SCRIPT, "install.py")
sys.path.insert(0, targets.LIVE_SCRIPT)
import install  # noqa: E402


def run_install(*args):
    return subprocess.run([sys.executable, INSTALL] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True, timeout=60)


def package_files(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != "__pycache__"]
        found.update(os.path.relpath(os.path.join(folder, f), root) for f in files if not f.endswith(".pyc"))
    return found


def scripts_run_by(patch_path):
    """The file names the patch's [node.script] boxes run (Max looks for them beside the patch)."""
    with open(patch_path) as f:
        boxes = json.load(f)["patcher"]["boxes"]
    texts = [b["box"].get("text", "").split() for b in boxes]
    return [words[1] for words in texts if words[:1] == ["node.script"]]


def commands_of_package_in(folder):
    """The command table of the Corvalink package that Python finds first in `folder`."""
    code = ("import sys; sys.path[:0] = [%r, %r]; import standin; import Corvalink, Corvalink.commands as c; "
            "print(Corvalink.__file__); print(' '.join(sorted(c.command_table())))") % (folder, targets.LIVE_SCRIPT)
    out = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, universal_newlines=True,
                         timeout=60, check=True).stdout.splitlines()
    return out[0], out[1].split()


class InstallTest(unittest.TestCase):
    def test_installs_the_script_and_the_device(self):
        with tempfile.TemporaryDirectory() as library:
            old = os.path.join(library, "Remote Scripts", "Corvalink")
            os.makedirs(old)
            with open(os.path.join(old, "removed_module.py"), "w") as f:
                f.write("raise ImportError\n")
            done = run_install("--dest", library)
            self.assertEqual(done.returncode, 0, done.stderr)

            self.assertEqual(package_files(old), package_files(install.SCRIPT_SOURCE))
            for name in package_files(old):
                self.assertTrue(filecmp.cmp(os.path.join(old, name), os.path.join(install.SCRIPT_SOURCE, name),
                                            shallow=False), name)
            device = os.path.join(library, "Corvalink", "Tessarune-LOM-Smooth.maxpat")
            self.assertTrue(filecmp.cmp(device, install.DEVICE_SOURCE, shallow=False))
            scripts = scripts_run_by(device)
            self.assertTrue(scripts, "the device runs no Node script")
            for name in scripts:
                installed = os.path.join(os.path.dirname(device), name)
                self.assertTrue(os.path.isfile(installed), "%s is not installed beside the device" % name)
                self.assertTrue(filecmp.cmp(installed, os.path.join(targets.LIVE_SCRIPT, "device", name),
                                            shallow=False), name)

            where, commands = commands_of_package_in(os.path.join(library, "Remote Scripts"))
            self.assertTrue(where.startswith(library), where)
            self.assertEqual(commands, sorted(targets.script_commands()))

    def test_dry_run_changes_nothing(self):
        with tempfile.TemporaryDirectory() as library:
            done = run_install("--dest", library, "--dry-run")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(os.listdir(library), [])
            self.assertIn(os.path.join(library, "Remote Scripts", "Corvalink"), done.stdout)

    def test_default_user_library_per_system(self):
        cases = [
            ("Darwin", {"HOME": "/Users/ana"}, "/Users/ana/Music/Ableton/User Library"),
            ("Windows", {"USERPROFILE": "C:\\Users\\ana"}, "C:\\Users\\ana\\Documents\\Ableton\\User Library"),
            ("Linux", {"HOME": "/home/ana"}, None),
        ]
        for system, environ, expected in cases:
            with self.subTest(system=system):
                self.assertEqual(install.default_user_library(system, environ), expected)


if __name__ == "__main__":
    unittest.main()
