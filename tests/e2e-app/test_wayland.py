"""End to end on native Wayland: weston with no X for the programs (no DISPLAY, so GTK runs
them on its Wayland backend), a 1440 x 900 output with weston's own panel along its top.

A Wayland client cannot place its window. The program lets the compositor place the bigger
browser window (it shows the window afresh at its new size), so that restored it lies wholly on
the output with its buttons in reach. What is on the output is read from weston's screenshots:
the window is the box of its two bars' colour (less its one-pixel border).

- weston's headless backend: a plain GTK window shows the output as the toolkit sees it; the
  GTK backend's own probe grows its window, maximizes and restores it; the program looks a name
  up from its command line.
- weston on its X11 backend (in a private Xvfb, which only weston uses): the same program driven
  by pointer and keys, start, lookup, restore, drag, resize, maximize and close.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, ARTIFACTS, PORT  # noqa: E402
from weston_session import WestonSession, find_colour_box  # noqa: E402

OUTPUT = (1440, 900)
BAR = (0, 166, 218)
BUILD = os.path.dirname(APP) if APP else ""


def window_box(shot):
    """(x, y, w, h) of the program's window on the output: its bars' box and the border."""
    box = find_colour_box(shot, BAR)
    if not box:
        return None
    x, y, w, h = box
    return (x - 1, y - 1, w + 2, h + 2)


def fills_below_panel(box):
    """Maximized: the output's width, down to its bottom edge (the panel stays above)."""
    x, y, w, h = box
    return (x, w, y + h) == (0, OUTPUT[0], OUTPUT[1]) and y > 0


def on_output(box):
    x, y, w, h = box
    return x >= 0 and y >= 0 and x + w <= OUTPUT[0] and y + h <= OUTPUT[1]


class WestonCase(unittest.TestCase):
    x11 = False

    @classmethod
    def setUpClass(cls):
        if not APP or not os.path.exists(APP):
            raise unittest.SkipTest("VELBROOK_APP does not name the program")
        cls.session = WestonSession(*OUTPUT, name="wayland", x11=cls.x11).__enter__()
        cls.addClassCleanup(cls.session.close)
        cls.site = e2e.LookupSite(cls.session.path("site-reports.jsonl"), PORT)
        cls.addClassCleanup(cls.site.stop)

    @classmethod
    def tearDownClass(cls):
        if ARTIFACTS:
            cls.session.save_artifacts(ARTIFACTS)

    def shot(self, name):
        return e2e.wait_until(lambda: self.session.screenshot(name), f"weston's screenshot {name}")

    def wait_box(self, predicate, what, name="box", timeout=15):
        """Waits until the window's box on the output satisfies predicate; returns the box. The
        last screenshot is kept under name."""
        def box():
            b = window_box(self.shot(name))
            return b if b and predicate(b) else None

        return e2e.wait_until(box, what, timeout, interval=0.3)

    def wait_report(self, seen, what, timeout=60):
        return e2e.wait_until(lambda: self.site.reports[-1] if len(self.site.reports) > seen else None, what, timeout)


class WestonHeadlessEndToEnd(WestonCase):
    def test_1_a_plain_gtk_window_sees_the_output(self):
        probe = self.session.start_program([os.path.join(BUILD, "monitor_probe"), "0", "0"])
        probe.wait_line(r"monitors-end", timeout=20)
        self.assertEqual(probe.since(0)[0].split()[:6], ["monitor", "0", "0", "0", "1440", "900"])
        probe.wait_line(r"window 0", timeout=20)
        self.session.stop_program(probe)

    def test_2_the_backend_places_a_grown_window_whole(self):
        probe = self.session.start_program([os.path.join(BUILD, "backend_probe"), "probe", "500", "300"])
        probe.wait_line(r"ready", timeout=20)
        compact = self.wait_box(lambda b: b[2:] == (381, 179), "the probe's compact window", "probe-compact")
        self.assertTrue(on_output(compact), compact)
        # Grown to the browser window's size where the compact window is: the compositor puts it.
        probe.send(f"bounds {compact[0]} {compact[1]} 980 820")
        grown = self.wait_box(lambda b: b[2:] == (980, 820), "the grown window", "probe-grown")
        self.assertTrue(on_output(grown), grown)
        probe.send("maximize")
        self.wait_box(fills_below_panel, "the maximized window")
        probe.send("restore")
        restored = self.wait_box(lambda b: b[2:] == (980, 820), "the restored window", "probe-restored")
        self.assertEqual(restored, grown)
        self.assertTrue(on_output(restored), restored)
        self.session.stop_program(probe)

    def test_3_a_lookup_from_the_command_line_fills_the_output_below_the_panel(self):
        seen = len(self.site.reports)
        program = self.session.start_program([APP, "seller"])
        report = self.wait_report(seen, "the page to report the lookup")
        self.assertEqual(report["fragment"], "username=seller")
        self.wait_box(fills_below_panel, "the maximized browser window", "command-line-lookup")
        self.session.stop_program(program)


class WestonInteractiveEndToEnd(WestonCase):
    x11 = True

    def click(self, x, y):
        s = self.session
        s.xdotool("mousemove", x, y)
        time.sleep(0.2)
        s.xdotool("click", 1)

    def drag(self, x, y, dx, dy):
        s = self.session
        s.xdotool("mousemove", x, y)
        time.sleep(0.2)
        s.xdotool("mousedown", 1)
        for i in range(1, 6):
            time.sleep(0.05)
            s.xdotool("mousemove", x + dx * i // 5, y + dy * i // 5)
        time.sleep(0.3)
        s.xdotool("mouseup", 1)

    def test_a_user_run(self):
        s = self.session
        program = s.start_program([APP])
        compact = self.wait_box(lambda b: b[2:] == (381, 179), "the compact window", "compact")
        self.assertTrue(on_output(compact), compact)
        x, y = compact[:2]

        # A name typed into the box (its dark text shows), then Enter: maximized below the panel.
        def typed():
            shot = self.shot("typed")
            return shot.count((x + 74, y + 84, 96, 17), lambda p: max(p) < 80) > 20

        time.sleep(0.5)
        self.click(x + 100, y + 88)
        time.sleep(0.3)
        s.xdotool("type", "--delay", "80", "seller")
        e2e.wait_until(typed, "the name in the box", 10, interval=0.3)
        seen = len(self.site.reports)
        s.xdotool("key", "Return")
        self.assertEqual(self.wait_report(seen, "the lookup")["fragment"], "username=seller")
        mx, my, mw, mh = self.wait_box(fills_below_panel, "the maximized browser window", "maximized")

        # Restore: 980 x 820, wholly on the output, its buttons in reach.
        self.click(mx + mw - 42, my + 16)
        restored = self.wait_box(lambda b: b[2:] == (980, 820), "the restored window", "restored")
        self.assertTrue(on_output(restored), restored)
        self.assertGreaterEqual(restored[1], my, "not under weston's panel")
        rx, ry = restored[:2]

        # Dragging the title bar moves it by the drag.
        self.drag(rx + 300, ry + 15, 60, 10)
        moved = self.wait_box(lambda b: b[:2] != (rx, ry), "the dragged window")
        self.assertEqual(moved, (rx + 60, ry + 10, 980, 820))
        rx, ry = moved[:2]

        # Dragging the left edge widens it to the left.
        self.drag(rx, ry + 400, -40, 0)
        widened = self.wait_box(lambda b: b[2] > 980, "the widened window", "widened")
        self.assertAlmostEqual(widened[2], 1020, delta=3)
        self.assertAlmostEqual(widened[0], rx - 40, delta=3)
        wx, wy, ww, wh = widened

        # The maximize button, then restore, then close: status 0.
        self.click(wx + ww - 42, wy + 16)
        self.wait_box(fills_below_panel, "maximized again")
        self.click(mx + mw - 42, my + 16)
        back = self.wait_box(lambda b: b[2] < OUTPUT[0], "restored again")
        self.assertTrue(on_output(back), back)
        self.click(back[0] + back[2] - 14, back[1] + 16)
        e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end")
        self.assertEqual(program.proc.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
