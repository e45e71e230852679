"""End to end: the first lookup of a run and what follows it, in one run of the real program
against a loopback site that logs every request.

- Left on screen, the engine gets ready with no key (its web process starts), and yet
  the site sees no request before Enter; after the lookup there is nothing to go back to.
- The pointer's back and forward buttons over the window's own bars go back and forward.
- A page starts a download: the save dialog is answered with a name in the Downloads folder,
  the file arrives with the served bytes, and nothing opens or runs it.
Screenshots are kept in VELBROOK_E2E_ARTIFACTS.
"""

import os
import sys
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, SCREEN, TITLE, AppTestCase  # noqa: E402

TOP = 31          # the title bar's height: the view starts below it
BOTTOM_BAR = 30   # the bottom bar's height
GREEN, YELLOW = (0, 255, 0), (255, 255, 0)

# The lookup page: green, a link to a yellow page, and for the name "dl" a download.
PAGE = b"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lookup</title></head>
<body style="margin:0;background:#00ff00">
<a id="next" href="/next" style="display:block;height:120px">next page</a>
<script>
  fetch('/report?hash=' + encodeURIComponent(location.hash));
  if (location.hash === '#username=dl') location.href = '/file';
</script>
</body></html>
"""
NEXT = b"<!DOCTYPE html><body style='margin:0;background:#ffff00'>next</body>"
# Bytes that no text conversion or truncation leaves alone.
FILE = bytes(range(256)) * 37 + b"\r\n\0end"


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class LoggingSite(e2e.ScriptedSite):
    """The lookup site on the build's fixed port; requests holds the path of every request."""

    def __init__(self, port):
        self.requests = []
        self.reports = []
        super().__init__(port)

    def answer(self, request, url):
        self.requests.append(url.path)
        if url.path == "/report":
            q = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            self.reports.append(q.get("hash", [""])[0])
            return request.send_body(b"ok", "text/plain")
        if url.path == "/next":
            return request.send_body(NEXT)
        if url.path == "/file":
            return request.send_body(FILE, "application/octet-stream",
                                     headers=[("Content-Disposition", 'attachment; filename="report.bin"')])
        if url.path == "/g/x/":
            return request.send_body(PAGE)
        request.send_response(404)
        request.send_header("Content-Length", "0")
        request.end_headers()


class FirstLookupEndToEnd(AppTestCase):
    session_name = "first-lookup"

    @classmethod
    def prepare_session(cls):
        cls.downloads = cls.make_downloads_folder()

    @classmethod
    def start_site(cls):
        site = LoggingSite(PORT)
        cls.addClassCleanup(site.close)
        return site

    def view_colour(self):
        return self.session.screenshot().pixel(600, TOP + 200)

    def wait_view_colour(self, colour, what):
        e2e.wait_until(lambda: near(self.view_colour(), colour), what, 30, interval=0.3)

    def web_processes(self):
        return [p for p in self.program.descendants() if e2e.process_name(p).startswith("WebKitWebProc")]

    def test_a_user_run(self):
        s = self.session
        self.program = s.start_program([APP])
        self.wid = s.find_window(TITLE)
        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")

        # Left alone on screen, the engine readies itself (no key needed), and the site hears
        # nothing of it; a name typed at a human pace meanwhile goes in as typed.
        e2e.wait_until(lambda: self.web_processes() or None, "the web process started ahead of any key", 60)
        for i, k in enumerate("alice"):
            s.xdotool("key", k)
            time.sleep(1.0 if i == 2 else 0.12)
        time.sleep(1.0)
        self.assertEqual(self.site.requests, [], "no request reaches the site before Enter")

        self.key("Return")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "browser mode")
        e2e.wait_until(lambda: "#username=alice" in self.site.reports, "the lookup page's report", 30)
        self.wait_view_colour(GREEN, "the lookup page on screen")
        self.assertEqual(self.site.requests.count("/g/x/"), 1)

        # Nothing to go back to: the warm-up left no page before the lookup.
        self.key("alt+Left")
        self.click(300, TOP // 2, button=8)
        time.sleep(1.5)
        self.assertTrue(near(self.view_colour(), GREEN), "Back had nothing before the lookup")
        self.assertEqual(self.site.requests.count("/g/x/"), 1)

        # The pointer's back button over the title bar, forward over the bottom bar.
        self.click(400, TOP + 60)
        self.wait_view_colour(YELLOW, "the linked page")
        self.click(300, TOP // 2, button=8)
        self.wait_view_colour(GREEN, "back over the title bar")
        self.click(300, SCREEN[1] - BOTTOM_BAR // 2, button=9)
        self.wait_view_colour(YELLOW, "forward over the bottom bar")
        self.shot("mouse-forward")

        # A download: saved under the name given in the dialog, byte for byte, and left alone.
        before = set(self.program.descendants())
        self.key("ctrl+l")
        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
        s.xdotool("type", "--delay", "60", "dl")
        self.key("Return")
        dialog = e2e.wait_until(lambda: s.windows_named("保存文件") or None, "the save dialog", 30)[0]
        time.sleep(1.0)
        self.shot("save-dialog")
        s.xdotool("windowactivate", "--sync", dialog)
        self.key("ctrl+a")
        s.xdotool("type", "--delay", "40", "saved copy.bin")
        self.key("Return")
        saved = os.path.join(self.downloads, "saved copy.bin")

        def arrived():
            try:
                with open(saved, "rb") as f:
                    return f.read() == FILE
            except FileNotFoundError:
                return False
        e2e.wait_until(arrived, "the saved file with the served bytes", 30)
        time.sleep(2.0)
        self.assertEqual(sorted(os.listdir(self.downloads)), ["saved copy.bin"])
        started = set(self.program.descendants()) - before
        self.assertEqual({p: e2e.process_name(p) for p in started}, {}, "nothing started after the download")
        self.assertEqual(s.browser_opened(), [], "nothing handed to the desktop")
        self.assertIsNone(self.program.proc.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
