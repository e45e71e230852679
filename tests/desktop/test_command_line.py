"""The program's command line where there is no desktop at all (no display, no session bus):
help, version and mistakes are answered without one, and what needs one says so.

VELBROOK_PROGRAM names the program.
"""

import os
import subprocess
import unittest

PROGRAM = os.environ.get("VELBROOK_PROGRAM", "")


def run(*args, lang="C.UTF-8", bus=None):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LANGUAGE", "LC_ALL",
                        "LC_MESSAGES")}
    env["LANG"] = lang
    env["XDG_RUNTIME_DIR"] = "/nonexistent"
    if bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus
    r = subprocess.run([PROGRAM, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


class WithoutADesktop(unittest.TestCase):
    def setUp(self):
        if not PROGRAM or not os.path.exists(PROGRAM):
            self.skipTest("VELBROOK_PROGRAM does not name the program")

    def test_help_and_version(self):
        status, out, err = run("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("--version", out)
        status, out, err = run("--help", lang="zh_CN.UTF-8")
        self.assertEqual(status, 0)
        self.assertIn("旺旺名", out)
        status, out, err = run("name", "--version")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"^velbrook \d+\.\d+\.\d+\n$")

    def test_mistakes_are_one_line_and_status_two(self):
        for args in (["--bogus"], ["name", "--bogus"], ["-dash"], ["one", "two"], [b"bad\xff"], ["--selection", "x"]):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual(status, 2)
                self.assertEqual(out, "")
                self.assertEqual(err.count("\n"), 1, err)
                self.assertTrue(err.startswith("velbrook: "), err)

    def test_a_lookup_without_a_display_says_so(self):
        for name in ("name", "x" * 100000, "--"):
            with self.subTest(length=len(name)):
                args = ["--", "-" + name] if name == "--" else [name]
                status, out, err = run(*args)
                self.assertEqual(status, 1)
                self.assertEqual(err, "velbrook: Cannot open a display: DISPLAY is not set\n")
        # The selection lives on the display: without one, the same answer.
        status, out, err = run("--selection")
        self.assertEqual((status, err), (1, "velbrook: Cannot open a display: DISPLAY is not set\n"))

    def test_a_stale_bus_address_does_not_hold_the_start(self):
        status, out, err = run("name", bus="unix:path=/nonexistent/bus")
        self.assertEqual(status, 1)
        lines = err.splitlines()
        self.assertEqual(len(lines), 2, err)
        self.assertTrue(lines[0].startswith("velbrook: running on its own: cannot connect to the session bus"), err)
        self.assertIn("Cannot open a display", lines[1])


if __name__ == "__main__":
    unittest.main(verbosity=2)
