"""End to end on two monitors: the real program on Xorg with the dummy video driver and two
RandR outputs, L 1440 x 900 at (0, 0) and R 1920 x 1080 at (1440, 0), under openbox.

First a plain GTK window shows that the toolkit sees the two outputs as two monitors, where
they are and which is primary. Then the program: with the primary on the left, on the right,
and with the compact window dragged onto the other monitor before the lookup, it starts centred
on the primary, and the lookup maximizes it, restores it to 980 x 820 and maximizes it again on
the monitor that holds it; a new lookup brings the compact window back there. Last, the monitor
that shows the window is unplugged: the window comes back onto the other one.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, TITLE, AppTestCase  # noqa: E402
from dummy_xorg import DummyXorgSession  # noqa: E402

L = (1440, 900, 0, 0)
R = (1920, 1080, 1440, 0)
PROBE = os.path.join(os.path.dirname(APP), "monitor_probe") if APP else ""


def centred(size, monitor):
    """The top-left corner of a window of that size centred on the monitor (no panels here)."""
    w, h = size
    mw, mh, mx, my = monitor
    return (mx + (mw - w) // 2, my + (mh - h) // 2)


def rect(monitor):
    mw, mh, mx, my = monitor
    return (mx, my, mw, mh)


class TwoMonitorsEndToEnd(AppTestCase):
    session_name = "monitors"

    @classmethod
    def setUpClass(cls):
        if not APP or not os.path.exists(APP):
            raise unittest.SkipTest("VELBROOK_APP does not name the program")
        cls.session = DummyXorgSession([L, R], primary=0).__enter__()
        cls.addClassCleanup(cls.session.close)
        cls.site = cls.session.start_site(PORT)

    def start(self):
        self.program = self.session.start_program([APP])
        self.wid = self.session.find_window(TITLE)

    def stop(self):
        self.session.stop_program(self.program)

    # -- the harness, on a plain GTK window

    def test_1_the_toolkit_sees_two_monitors(self):
        s = self.session
        self.assertEqual(s.listed_monitors(), [L + (True,), R + (False,)])
        probe = s.start_program([PROBE, "1600", "100"])
        probe.wait_line(r"monitors-end")
        self.assertEqual(probe.since(0)[:2], ["monitor 0 0 0 1440 900 0 0 1440 900 primary",
                                              "monitor 1 1440 0 1920 1080 1440 0 1920 1080 -"])
        probe.wait_line(r"window 1")
        # The primary moves to the right: the toolkit hears of it.
        mark = probe.mark()
        s.set_monitors([L, R], primary=1)
        probe.wait_line(r"monitor 1 1440 0 1920 1080 1440 0 1920 1080 primary", since=mark)
        s.stop_program(probe)
        s.set_monitors([L, R], primary=0)

    # -- the program

    def run_case(self, primary, drag_to_other):
        s = self.session
        s.set_monitors([L, R], primary=primary)
        time.sleep(0.3)
        monitors = [L, R]
        self.start()
        try:
            start = centred((381, 179), monitors[primary])
            self.wait_geometry(lambda g: g == start + (381, 179), f"the compact window at {start}")
            target = monitors[primary]
            if drag_to_other:
                target = monitors[1 - primary]
                x, y = start
                # The title bar's empty middle, dragged so that the window lands wholly on the other.
                dx = (1440 + 200) - x if primary == 0 else (300 - x)
                self.drag(x + 200, y + 15, dx, 100)
                self.wait_geometry(lambda g: g[1] == y + 100, "the dragged window")
            name = f"p{primary}{'d' if drag_to_other else ''}"
            self.look_up(name)
            e2e.wait_until(self.maximized, "the window to be maximised")
            self.wait_geometry(lambda g: g == rect(target), f"maximised on the monitor {target}")
            self.shot(f"maximised-{name}")
            # Restore: 980 x 820 centred on that monitor.
            mx, my, mw, mh = rect(target)
            self.click(mx + mw - 42, my + 16)
            browser = centred((980, 820), target) + (980, 820)
            self.wait_geometry(lambda g: g == browser, f"the restored window at {browser}")
            self.assertFalse(self.maximized())
            self.shot(f"restored-{name}")
            # Maximise again from there, then restore and start a new lookup (Ctrl+L).
            self.click(browser[0] + 980 - 42, browser[1] + 16)
            self.wait_geometry(lambda g: g == rect(target), "maximised again on the same monitor")
            self.click(mx + mw - 42, my + 16)
            self.wait_geometry(lambda g: g == browser, "restored again")
            self.key("ctrl+l")
            compact = centred((381, 179), target) + (381, 179)
            self.wait_geometry(lambda g: g == compact, f"the compact window back at {compact}")
            self.shot(f"new-lookup-{name}")
        finally:
            self.stop()

    def test_2_primary_left(self):
        self.run_case(0, False)

    def test_3_primary_right(self):
        self.run_case(1, False)

    def test_4_primary_left_dragged_right(self):
        self.run_case(0, True)

    def test_5_primary_right_dragged_left(self):
        self.run_case(1, True)

    def test_6_the_monitor_of_the_window_is_unplugged(self):
        s = self.session
        s.set_monitors([L, R], primary=1)
        self.start()
        try:
            start = centred((381, 179), R)
            self.wait_geometry(lambda g: g == start + (381, 179), "the compact window on R")
            # R goes; L is all there is (as the first output, it stays DUMMY0).
            s.set_monitors([L], primary=0)
            g = self.wait_geometry(lambda g: g[0] + g[2] <= 1440 and g[1] + g[3] <= 900, "the window back on L")
            self.assertEqual(g[2:], (381, 179))
            self.shot("unplugged")
        finally:
            self.stop()
            s.set_monitors([L, R], primary=0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
