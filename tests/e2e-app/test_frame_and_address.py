"""End to end: the real program's frame in browser mode and the name in the lookup address.

One run of the program under Xvfb and openbox against the loopback lookup site: names with
characters that mean something in addresses reach the page exactly; restore after a lookup made
while maximised gives the lookup's rectangle; the left edge resizes over the web view while a
click just beside the edge zone still reaches the page; the maximised window closes from the
screen's top-right pixel.

Run by CTest (label e2e) with VELBROOK_APP and VELBROOK_SITE_PORT as for test_lookup_window.py.
"""

import ctypes
import ctypes.util
import hashlib
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, SCREEN, TITLE, AppTestCase  # noqa: E402

CENTRED = ((SCREEN[0] - 980) // 2, (SCREEN[1] - 820) // 2, 980, 820)
# The web view's top edge in the window: below the 31-pixel title bar.
VIEW_TOP = 31


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_image(display):
    """The pointer's current cursor as the X server shows it: (width, height, hot spot, a digest
    of its pixels)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise e2e.E2EError(f"cannot open display {display}")
    try:
        image = xfixes.XFixesGetCursorImage(dpy)
        if not image:
            raise e2e.E2EError("no cursor image")
        c = image.contents
        pixels = bytes(ctypes.string_at(c.pixels, ctypes.sizeof(ctypes.c_ulong) * c.width * c.height))
        result = (c.width, c.height, c.xhot, c.yhot, hashlib.sha1(pixels).hexdigest()[:12])
        x11.XFree(image)
        return result
    finally:
        x11.XCloseDisplay(dpy)


class FrameAndAddressEndToEnd(AppTestCase):
    session_name = "frame"
    geometry_timeout = 20
    pointer_settle = 0.3  # the program sees the pointer arrive before the button
    drag_hold = 0.3

    def test_frame_and_address(self):
        s = self.session
        program = s.start_program([APP])
        self.wid = s.find_window(TITLE)
        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
        time.sleep(0.5)

        # Each name reaches the page exactly: its own decodeURIComponent gives back the name.
        for name in ["a b", "a%20b", "100%", "a&b=c", "卖家#1"]:
            report = self.look_up(name)
            self.assertEqual(report["decoded"], "#username=" + name, report["hash"])
            self.assertEqual(report["path"], "/g/x/")
        e2e.wait_until(self.maximized, "the window to be maximised")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "the maximised size")

        # Restore after a lookup made while maximised: the lookup's rectangle, even when the
        # window was moved before it was maximised again.
        self.click(SCREEN[0] - 56 + 14, 16)
        x, y, w, h = self.wait_geometry(lambda g: g[2:] == (980, 820), "the restored size")
        self.drag(x + 300, y + 15, -70, -50)
        self.wait_geometry(lambda g: g[:2] == (x - 70, y - 50), "the window to move")
        self.click(x - 70 + 980 - 56 + 14, y - 50 + 16)  # maximise
        self.wait_geometry(lambda g: g[2:] == SCREEN, "the maximised size again")
        self.look_up()
        self.click(SCREEN[0] - 56 + 14, 16)  # restore
        self.assertEqual(self.wait_geometry(lambda g: g[2:] == (980, 820), "the restored size"), CENTRED)
        self.assertFalse(self.maximized())

        # Over the web view, the left edge zone shows the same resize cursor as it does over the
        # bottom bar (the window's own surface); 6 pixels in, the page's own cursor.
        x, y, w, h = CENTRED
        middle = y + VIEW_TOP + 400
        self.move(x + 2, y + h - 10)
        resize = cursor_image(s.display)
        self.move(x + 400, middle)
        page = cursor_image(s.display)
        self.assertNotEqual(page, resize)
        self.move(x + 2, middle)
        self.assertEqual(cursor_image(s.display), resize, "the resize cursor over the web view")
        self.move(x + 6, middle)
        self.assertEqual(cursor_image(s.display), page, "the page's cursor beside the zone")

        # A drag starting 2 pixels inside the left edge over the web view widens the window by
        # the drag; its right edge stays.
        self.move(x + 400, middle)  # over the page first
        self.drag(x + 2, middle, -60, 0)
        g = self.wait_geometry(lambda g: g[2] != w, "the window to widen", 20)
        self.shot("widened")
        self.assertAlmostEqual(g[0], x - 60, delta=2)
        self.assertAlmostEqual(g[2], w + 60, delta=2)
        self.assertEqual(g[0] + g[2], x + w, "the right edge stays")
        self.assertEqual((g[1], g[3]), (y, h))

        # 6 pixels inside, the page's link (a block along the top of the page) takes the click.
        x, y, w, h = g
        opened = len(s.browser_opened())
        self.move(x + 300, y + VIEW_TOP + 200)
        self.click(x + 6, y + VIEW_TOP + 55)
        e2e.wait_until(lambda: len(s.browser_opened()) > opened, "the page's link to be followed", 20)
        self.assertTrue(s.browser_opened()[-1].endswith("/elsewhere?from=page"), s.browser_opened())
        self.assertNotIn("WEBKIT_DISABLE_COMPOSITING_MODE", s.browser_environments()[-1],
                         "the browser gets the user's environment, not the switch set for the program's engine")
        self.assertEqual(self.geometry(), g, "a click beside the edge zone does not resize")

        # Maximised, the screen's top-right pixel is the close button's.
        self.click(x + w - 56 + 14, y + 16)
        e2e.wait_until(self.maximized, "the window to be maximised")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "the maximised size")
        time.sleep(0.5)
        self.click(SCREEN[0] - 1, 0)
        e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end from the corner")
        self.assertEqual(program.proc.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
