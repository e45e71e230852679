"""End to end: the real program under Xvfb and openbox, against a loopback lookup site whose page
reports the fragment it received, and a default browser that records what it is asked to open.

Run by CTest (label e2e) with VELBROOK_APP naming a build of the program whose site address is
http://127.0.0.1:VELBROOK_SITE_PORT. Screenshots of both modes are kept in VELBROOK_E2E_ARTIFACTS.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, SCREEN, TITLE, AppTestCase  # noqa: E402

BAR = (0, 166, 218)
BORDER = (128, 223, 255)
BACKGROUND = (238, 253, 255)


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class LookupWindowEndToEnd(AppTestCase):
    """One run of the program, step by step, as a user goes through it."""

    session_name = "lookup"

    def test_a_user_run(self):
        s = self.session
        program = s.start_program([APP])
        self.program = program
        self.wid = s.find_window(TITLE)

        # Compact mode: frameless, 381 x 179, centred, titled with the title label's caption.
        x, y, w, h = self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
        self.assertEqual((x, y), ((SCREEN[0] - 381) // 2, (SCREEN[1] - 179) // 2))
        # Whatever the window manager wraps around it is no bigger than the window: no frame.
        self.assertEqual(s.geometry(s.frame_of(self.wid)), (x, y, w, h), "no window-manager frame")
        time.sleep(0.5)
        compact = self.shot("compact-mode")
        self.assertTrue(near(compact.pixel(x + 150, y + 3), BAR))
        self.assertTrue(near(compact.pixel(x + 150, y + 60), BACKGROUND))
        self.assertTrue(near(compact.pixel(x, y + 90), BORDER))
        self.assertTrue(near(compact.pixel(x + 380, y + 90), BORDER))
        # The tip text stands in the name box in grey.
        grey = compact.count((x + 74, y + 84, 96, 17),
                             lambda p: max(p) - min(p) < 30 and 60 < p[0] < 200)
        self.assertGreater(grey, 20, "the grey tip text shows")

        # Enter on the empty box: the message box, titled with the window's title; Enter closes it.
        self.key("Return")
        e2e.wait_until(lambda: len(s.windows_named(TITLE)) >= 2, "the message box")
        dialog = [wid for wid in s.windows_named(TITLE) if wid != self.wid][0]
        self.assertIn("DIALOG", s.prop(dialog, "_NET_WM_WINDOW_TYPE") or "")
        time.sleep(0.5)
        self.shot("message-box")
        self.key("Return")
        e2e.wait_until(lambda: len([w for w in s.windows_named(TITLE)
                                    if s.window_info(w).get("Map State") == "IsViewable"]) == 1,
                       "the message box to close")

        # The first key began the web engine's warm-up, which holds the window for moments at
        # pauses in the typing; xdotool types characters that are not on the keyboard by
        # remapping a key for each, which needs the window to take each key at once.
        e2e.wait_until(lambda: any(e2e.process_name(p).startswith("WebKitWebProc") for p in program.descendants())
                       or None, "the web engine's warm-up", 60)
        time.sleep(1.0)

        # The focus is back in the box: a Chinese name with spaces around it, typed directly and
        # through the input method's code entry (Ctrl+Shift+U, hex digits, Space: 小), then Enter.
        s.xdotool("type", "--delay", "60", "  卖家 ")
        self.key("ctrl+shift+u")
        s.xdotool("type", "--delay", "60", "5c0f")
        time.sleep(0.3)
        self.shot("composing")
        self.key("space")
        s.xdotool("type", "--delay", "60", "王  ")
        time.sleep(0.3)
        self.key("Return")
        report = e2e.wait_until(lambda: self.site.reports[-1] if self.site.reports else None,
                                "the lookup page to report its fragment", 30)
        self.assertEqual(report["fragment"], "username=卖家 小王")
        self.assertEqual(report["path"], "/g/x/")

        # Browser mode: maximised, restore button in place of maximise.
        e2e.wait_until(self.maximized, "the window to be maximised")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "the maximised size")
        time.sleep(0.5)
        self.shot("browser-mode")

        # The keyboard is in the page; Ctrl+L brings the name box back with its name selected: a
        # second lookup, with characters that mean something in addresses and markup, reaches
        # the page exactly as typed.
        tricky = "a#b&c=d \"q\" <script>x</script> \u200f\U0001F600 '"
        self.key("ctrl+l")
        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window again")
        time.sleep(0.3)
        s.xdotool("type", "--delay", "40", tricky)
        time.sleep(0.3)
        seen = len(self.site.reports)
        self.key("Return")
        report = e2e.wait_until(lambda: self.site.reports[-1] if len(self.site.reports) > seen else None,
                                "the page to report the second name", 30)
        self.assertEqual(report["fragment"], "username=" + tricky.strip())
        e2e.wait_until(self.maximized, "the window to be maximised again")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "the maximised size again")

        # Restore: 980 x 820, centred.
        self.click(SCREEN[0] - 56 + 14, 16)
        x, y, w, h = self.wait_geometry(lambda g: g[2:] == (980, 820), "the restored size")
        self.assertEqual((x, y), ((SCREEN[0] - 980) // 2, (SCREEN[1] - 820) // 2))
        self.assertFalse(self.maximized())

        # Dragging the title bar moves the window by the drag.
        self.drag(x + 300, y + 15, 40, 30)
        x2, y2, _, _ = self.wait_geometry(lambda g: g[0] != x, "the window to move")
        self.assertEqual((x2 - x, y2 - y), (40, 30))

        # Dragging the right edge (its outermost column, beside the web view) resizes it.
        self.drag(x2 + 979, y2 + 400, 50, 0)
        self.wait_geometry(lambda g: g[2] > 980, "the window to widen")
        x3, y3, w3, h3 = self.geometry()
        self.assertAlmostEqual(w3, 1030, delta=3)
        self.assertEqual((x3, y3, h3), (x2, y2, 820))

        # The link and the logo open the site in the default browser.
        self.click(x3 + w3 - 40, y3 + h3 - 12)
        self.click(x3 + 40, y3 + h3 - 11)
        opened = e2e.wait_until(lambda: s.browser_opened() if len(s.browser_opened()) >= 2 else None,
                                "the default browser to be asked twice")
        self.assertEqual(opened, [f"http://127.0.0.1:{PORT}"] * 2)
        # It gets the user's environment: the switch the program set for its own web engine
        # stays with the program.
        for env in s.browser_environments():
            self.assertNotIn("WEBKIT_DISABLE_COMPOSITING_MODE", env)
            self.assertNotIn("VELBROOK_ENGINE_SWITCH_SET", env)
            self.assertIn("HOME", env)

        # The close button ends the program with status 0.
        self.click(x3 + w3 - 14, y3 + 16)
        e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end")
        self.assertEqual(program.proc.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
