"""End to end on GNOME's compositor: the real program on mutter (headless, one 1440 x 900
virtual monitor) through its XWayland, driven by xdotool. The lookup window's checks: it starts
centred, a lookup maximizes it, restore gives 980 x 820 centred, maximize and restore again, a
new lookup brings the compact window back centred, and the close button ends it.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, TITLE, AppTestCase  # noqa: E402
from mutter_session import MutterSession  # noqa: E402

W, H = 1440, 900


class MutterEndToEnd(AppTestCase):
    session_name = "mutter"

    @classmethod
    def setUpClass(cls):
        if not APP or not os.path.exists(APP):
            raise unittest.SkipTest("VELBROOK_APP does not name the program")
        cls.session = MutterSession(f"{W}x{H}").__enter__()
        cls.addClassCleanup(cls.session.close)
        cls.site = cls.session.start_site(PORT)

    def test_the_lookup_window(self):
        s = self.session
        program = s.start_program([APP])
        self.program = program
        self.wid = s.find_window(TITLE)
        compact = ((W - 381) // 2, (H - 179) // 2, 381, 179)
        self.wait_geometry(lambda g: g == compact, f"the compact window at {compact[:2]}")

        self.click(compact[0] + 100, compact[1] + 88)
        self.assertEqual(self.look_up("seller")["fragment"], "username=seller")
        e2e.wait_until(self.maximized, "the window to be maximised")
        self.wait_geometry(lambda g: g == (0, 0, W, H), "the maximised size")

        browser = ((W - 980) // 2, (H - 820) // 2, 980, 820)
        self.click(W - 42, 16)
        self.wait_geometry(lambda g: g == browser, f"the restored window at {browser[:2]}")
        self.assertFalse(self.maximized())
        self.click(browser[0] + 980 - 42, browser[1] + 16)
        self.wait_geometry(lambda g: g == (0, 0, W, H), "maximised again")
        self.click(W - 42, 16)
        self.wait_geometry(lambda g: g == browser, "restored again")

        # A new lookup: the compact window back in the middle (a move and a shrink at once).
        self.key("ctrl+l")
        self.wait_geometry(lambda g: g == compact, "the compact window back in the middle")
        self.click(compact[0] + 381 - 14, compact[1] + 16)
        e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end")
        self.assertEqual(program.proc.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
