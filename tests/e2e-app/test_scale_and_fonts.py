"""End to end: the real program on a display of scale factor 2, and the user's own font settings.

On a 2560 x 2048 screen with GDK_SCALE=2 the window has the same layout as at 1x on twice the
device pixels: 762 x 358, centred, the lookup and the restore sizes doubled, and what the program
draws itself has the finer detail of the scale (not the 1x picture enlarged). A user fonts.conf
that turns antialiasing off (in a scratch XDG_CONFIG_HOME) changes the toolkit's message box and
leaves the program's own drawing as it is.

Run by CTest (label e2e) with VELBROOK_APP naming a build of the program whose site address is
http://127.0.0.1:VELBROOK_SITE_PORT. Screenshots go to VELBROOK_E2E_ARTIFACTS.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, TITLE, AppTestCase  # noqa: E402

BAR = (0, 166, 218)
BORDER = (128, 223, 255)
BACKGROUND = (238, 253, 255)

# A user's fontconfig file: everything the desktop has, then antialiasing off.
NO_ANTIALIAS_CONF = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font"><edit name="antialias" mode="assign"><bool>false</bool></edit></match>
</fontconfig>
"""


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def region(shot, rect):
    x0, y0, w, h = rect
    return [shot.pixel(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]


class SessionTest(AppTestCase):
    save_session = False  # its folder is shared with another test: only the shots it keeps go there
    geometry_timeout = 30


class ScaledDisplay(SessionTest):
    screen = "2560x2048"

    def test_the_window_on_a_double_scale_display(self):
        s = self.session
        program = s.start_program([APP], {"GDK_SCALE": "2"})
        wid = s.find_window(TITLE)
        # 381 x 179 client pixels are 762 x 358 device pixels, centred on the screen.
        x, y, w, h = self.wait_geometry(lambda g: g[2:] == (762, 358), "the compact window", wid=wid)
        # Centred in client pixels: 1280 x 1024 of them on this screen.
        self.assertEqual((x, y), (2 * ((1280 - 381) // 2), 2 * ((1024 - 179) // 2)))
        time.sleep(0.5)
        shot = self.keep(s.screenshot("scaled-compact-mode"), "compact-mode-2x")
        self.assertTrue(near(shot.pixel(x + 300, y + 6), BAR))
        self.assertTrue(near(shot.pixel(x + 300, y + 120), BACKGROUND))
        # The one-pixel border is two device pixels wide on each side.
        self.assertEqual([shot.pixel(x + i, y + 180) for i in range(3)], [BORDER, BORDER, BACKGROUND])
        self.assertEqual([shot.pixel(x + w - 3 + i, y + 180) for i in range(3)], [BACKGROUND, BORDER, BORDER])
        # The title's text has detail finer than a client pixel: some 2 x 2 block of device
        # pixels is not one colour, which a 1x drawing enlarged cannot give.
        title = (x + 34, y + 20, 200, 24)
        blocks = [(bx, by) for by in range(title[1], title[1] + title[3], 2)
                  for bx in range(title[0], title[0] + title[2], 2)]
        self.assertTrue(any(len({shot.pixel(bx + dx, by + dy) for dx in (0, 1) for dy in (0, 1)}) > 1
                            for bx, by in blocks), "the title drawn at the device's resolution")

        # The lookup: the whole screen; the restore: 980 x 820 client pixels, centred.
        s.xdotool("type", "--delay", "60", "abc")
        self.key("Return")
        report = e2e.wait_until(lambda: self.site.reports[-1] if self.site.reports else None,
                                "the lookup page to report its fragment", 30)
        self.assertEqual(report["fragment"], "username=abc")
        e2e.wait_until(lambda: self.maximized(wid), "the window to be maximised")
        self.wait_geometry(lambda g: g[2:] == (2560, 2048), "the maximised size", wid=wid)
        time.sleep(0.5)
        self.keep(s.screenshot("scaled-browser-mode"), "browser-mode-2x")
        s.xdotool("mousemove", "--sync", 2560 - 2 * 42, 2 * 16)
        s.xdotool("click", 1)
        x, y, w, h = self.wait_geometry(lambda g: g[2:] == (1960, 1640), "the restored size", wid=wid)
        self.assertEqual((x, y), ((2560 - 1960) // 2, (2048 - 1640) // 2))
        s.stop_program(program)


class UserFontSettings(SessionTest):
    def run_once(self, label, extra_env):
        """Starts the program, shoots its window and its empty-name message box; returns the
        window's title and bottom bars and the box's client area, as pixels."""
        s = self.session
        s.xdotool("mousemove", "--sync", 5, 5)  # no hover, no hint over the window
        program = s.start_program([APP], extra_env)
        try:
            wid = s.find_window(TITLE)
            x, y, w, h = self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window", wid=wid)
            time.sleep(0.5)
            shot = self.keep(s.screenshot(f"window-{label}"), f"fonts-window-{label}")
            own = region(shot, (x, y, w, 31)) + region(shot, (x, y + 157, w, 22))
            self.key("Return")

            def box():
                return [d for d in s.windows_named(TITLE)
                        if d != wid and "DIALOG" in (s.prop(d, "_NET_WM_WINDOW_TYPE") or "")
                        and s.window_info(d).get("Map State") == "IsViewable"]

            rect = s.geometry(e2e.wait_until(box, "the message box")[0])
            before = region(shot, rect)
            # Its contents are drawn once the desktop's fonts are loaded: wait for a picture
            # that is new and then holds still.
            last = []

            def drawn():
                now = region(s.screenshot(), rect)
                settled = now == last[-1] if last else False
                last.append(now)
                return settled and now != before

            e2e.wait_until(drawn, "the message box to be drawn", 30, interval=0.3)
            self.keep(s.screenshot(f"message-box-{label}"), f"fonts-message-box-{label}")
            self.key("Return")
            return own, last[-1]
        finally:
            s.stop_program(program)

    def test_the_users_fonts_conf_reaches_the_message_box_and_not_the_window(self):
        config = self.session.path("user-config")
        os.makedirs(os.path.join(config, "fontconfig"), exist_ok=True)
        with open(os.path.join(config, "fontconfig", "fonts.conf"), "w", encoding="utf-8") as f:
            f.write(NO_ANTIALIAS_CONF)
        own, dialog = self.run_once("desktop", {})
        own_plain, dialog_plain = self.run_once("no-antialias", {"XDG_CONFIG_HOME": config})
        self.assertTrue(own_plain == own, "the program's own drawing keeps its font configuration")
        self.assertEqual(len(dialog_plain), len(dialog), "the message box has the same size")
        self.assertTrue(dialog_plain != dialog, "the message box follows the user's settings")
        # Without antialiasing the box's text has no in-between shades: fewer colours in all.
        self.assertLess(len(set(dialog_plain)), len(set(dialog)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
