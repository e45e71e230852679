"""End to end, under a private session bus (run by dbus-run-session): one window per session.

A second launch raises the running window, a second launch with a name makes it look the name
up, and neither opens a window of its own. An owner of the name that hangs or is not this
program does not hold a launch: it runs on its own.

VELBROOK_APP names a build whose site is http://127.0.0.1:VELBROOK_SITE_PORT; VELBROOK_HOLDER
names the bus-name holder used as the foreign owner.
"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402

APP = os.environ.get("VELBROOK_APP", "")
HOLDER = os.environ.get("VELBROOK_HOLDER", "")
PORT = int(os.environ.get("VELBROOK_SITE_PORT", "0"))
BUS = os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")
TITLE = "Velbrook 增强版"
APP_ID = "com.velbrook.Velbrook"


class OneInstancePerSession(unittest.TestCase):
    def setUp(self):
        if not APP or not os.path.exists(APP):
            self.skipTest("VELBROOK_APP does not name the program")
        if not BUS:
            self.skipTest("no session bus: run under dbus-run-session")
        self.session = e2e.Session(name="instance").__enter__()
        self.addCleanup(self.session.close)
        self.site = self.session.start_site(PORT)
        self.bus_env = {"DBUS_SESSION_BUS_ADDRESS": BUS}

    def launch(self, *args, env=None):
        return self.session.start_program([APP, *args], dict(self.bus_env, **(env or {})))

    def viewable(self):
        s = self.session
        return [w for w in s.windows_named(TITLE) if s.window_info(w).get("Map State") == "IsViewable"]

    def ends_with(self, program, status, timeout=20):
        e2e.wait_until(lambda: program.proc.poll() is not None, f"{' '.join(program.args[1:])!r} to end", timeout)
        self.assertEqual(program.proc.returncode, status)

    def next_report(self, seen, what, timeout=30):
        return e2e.wait_until(lambda: self.site.reports[-1] if len(self.site.reports) > seen else None, what, timeout)

    def test_later_launches_go_to_the_first_window(self):
        s = self.session
        first = self.launch()
        wid = s.find_window(TITLE)
        time.sleep(0.5)

        # A name: the first window looks it up, trimmed; the launch ends at once with status 0.
        second = self.launch("  卖家 小王 ", env={"DESKTOP_STARTUP_ID": "velbrook-test-42"})
        self.ends_with(second, 0)
        report = self.next_report(0, "the first window's lookup")
        self.assertEqual(report["fragment"], "username=卖家 小王")
        e2e.wait_until(lambda: "MAXIMIZED_VERT" in (s.prop(wid, "_NET_WM_STATE") or ""), "browser mode")
        self.assertEqual(self.viewable(), [wid], "no second window")
        self.assertIn("velbrook-test-42", s.prop(wid, "_NET_STARTUP_ID") or "")

        # A name that starts with a hyphen, after "--"; then one of 100,000 characters.
        seen = len(self.site.reports)
        self.ends_with(self.launch("--", "-dash"), 0)
        self.assertEqual(self.next_report(seen, "the second lookup")["fragment"], "username=-dash")
        seen = len(self.site.reports)
        self.ends_with(self.launch("x" * 100000), 0)
        self.assertEqual(self.next_report(seen, "the very long lookup")["fragment"], "username=" + "x" * 100000)
        # Also from where there is no display (a text console of the same session).
        seen = len(self.site.reports)
        self.ends_with(self.launch("no display", env={"DISPLAY": ""}), 0)
        self.assertEqual(self.next_report(seen, "the lookup asked without a display")["fragment"],
                         "username=no display")
        time.sleep(2)
        self.assertIsNone(first.proc.poll(), "the first window survives a very long name")

        # No name: the window, minimized with its own button, comes back and is raised.
        s.xdotool("mousemove", "--sync", s.screen[0] - 70, 16)
        s.xdotool("click", 1)
        e2e.wait_until(lambda: s.window_info(wid).get("Map State") != "IsViewable", "the window to minimize")
        self.ends_with(self.launch(), 0)
        e2e.wait_until(lambda: self.viewable() == [wid], "the window to come back")
        active = e2e.wait_until(lambda: s.xdotool("getactivewindow").strip(), "an active window")
        self.assertEqual(int(active), wid)

        # Mistakes are answered by the launch itself, without a word to the first window.
        bad = self.launch("--bogus")
        self.ends_with(bad, 2)
        self.assertIsNone(first.proc.poll())

    def test_an_owner_that_hangs_does_not_hold_a_launch(self):
        s = self.session
        first = self.launch()
        s.find_window(TITLE)
        os.kill(first.proc.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            second = self.launch("alone")
            # It gives up on the stopped owner within its limit and looks the name up itself.
            report = self.next_report(0, "the second launch's own lookup", 40)
            self.assertEqual(report["fragment"], "username=alone")
            self.assertLess(time.monotonic() - started, 30)
            self.assertIsNone(second.proc.poll())
        finally:
            os.kill(first.proc.pid, signal.SIGCONT)

    def test_a_foreign_owner_does_not_hold_a_launch(self):
        if not HOLDER:
            self.skipTest("VELBROOK_HOLDER does not name the name holder")
        holder = subprocess.Popen([HOLDER, APP_ID], env=dict(os.environ), stdout=subprocess.PIPE)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline().strip(), b"owned")
        self.launch("foreign")
        report = self.next_report(0, "the launch's own lookup", 40)
        self.assertEqual(report["fragment"], "username=foreign")
        self.assertEqual(len(self.viewable()), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
