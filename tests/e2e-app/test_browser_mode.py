"""End to end: browser mode as a user works in it, against loopback sites. One run of the real
program: a closed port, then the site coming up and the error page's retry, F5, the progress
line of a slow load, a link and Alt+Left, Ctrl+L and further names in the same window and
process, an unknown host, a self-signed https site, a download and its save dialog, a page
that never ends, a redirect loop and a very long name.

The site's page reads the name from the fragment, as the lookup site does, and reports it;
a name starting with "go-" sends the page on to one of the test's troubled addresses. The
program's own debug log (G_MESSAGES_DEBUG=Velbrook) names the problem each error page shows.
Screenshots are kept in VELBROOK_E2E_ARTIFACTS.
"""

import http.server
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, SCREEN, TITLE, AppTestCase  # noqa: E402

BAR = (0, 166, 218)          # the error page's heading, in the skin's bar colour
RETRY = (10, 143, 192)       # the error page's retry button
PROGRESS = (123, 228, 255)   # the progress line
TOP = 31                     # the title bar's height: the view starts below it

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lookup</title></head>
<body style="margin:0;background:#fff">
<a id="next" href="/next" style="display:block;height:120px;background:#00ff00">next page</a>
<div id="seen" style="font:16px sans-serif;padding:8px">lookup</div>
<script>
  const hash = location.hash;
  fetch('/report?path=' + encodeURIComponent(location.pathname) + '&hash=' + encodeURIComponent(hash));
  addEventListener('keydown', e => fetch('/report?path=key&hash=' + encodeURIComponent(e.key)));
  const name = decodeURIComponent(hash).replace(/^#username=/, '');
  const targets = %s;
  if (name in targets) location.href = targets[name];
</script>
</body></html>
"""


def near(a, b, tolerance=8):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


class TroubledSite(e2e.ScriptedSite):
    """The lookup site on the fixed port, and its troubled neighbours: a slow page, a page that
    never ends, a redirect loop, a download of a given size, a page that never answers."""

    def __init__(self, port, targets):
        self.requests = []   # (path, fragment-free) of every request but /report
        self.reports = []    # the hash each lookup page reported
        self.delay = 0.0     # seconds before /g/x/ answers
        self.stop_streams = threading.Event()
        self.page = PAGE % repr(targets).replace("'", '"')
        super().__init__(port)

    def answer(self, request, url):
        if url.path == "/report":
            q = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            self.reports.append((q.get("path", [""])[0], urllib.parse.unquote(q.get("hash", [""])[0])))
            return request.send_body(b"ok", "text/plain")
        if url.path == "/favicon.ico":
            return request.send_body(b"", "text/plain", 404)
        self.requests.append(url.path)
        try:
            if url.path == "/g/x/":
                time.sleep(self.delay)
                return request.send_body(self.page.encode("utf-8"))
            if url.path == "/next":
                return request.send_body(b"<!DOCTYPE html><body style='background:#ffff00'><script>"
                                         b"fetch('/report?path=/next&hash=')</script>next</body>")
            if url.path == "/loop":
                return request.send_body(b"", status=302, headers=[("Location", "/loop")])
            if url.path == "/silent":
                self.stop_streams.wait(120)
                return
            if url.path == "/stream":
                request.send_response(200)
                request.send_header("Content-Type", "text/html; charset=utf-8")
                request.end_headers()
                request.wfile.write(b"<!DOCTYPE html><body><p>streaming</p>")
                while not self.stop_streams.wait(0.05):
                    request.wfile.write(b"<p>more</p>" * 50)
                return
            if url.path == "/download":
                size = 1 << 30
                request.send_response(200)
                request.send_header("Content-Type", "application/octet-stream")
                request.send_header("Content-Length", str(size))
                request.send_header("Content-Disposition", 'attachment; filename="../.hidden/../.report.bin"')
                request.end_headers()
                chunk = b"\0" * 65536
                sent = 0
                while sent < size and not self.stop_streams.is_set():
                    request.wfile.write(chunk)
                    sent += len(chunk)
                    time.sleep(0.01)
                return
            request.send_body(b"not here", "text/plain", 404)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def close(self):
        self.stop_streams.set()
        super().close()


class TlsSite:
    """A self-signed https site that records any request that gets through."""

    def __init__(self, folder):
        key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
        self.requests = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                body = b"<body style='background:#ff0000'>secret</body>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def free_port_never_listening():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class BrowserModeEndToEnd(AppTestCase):
    session_name = "browser"

    @classmethod
    def prepare_session(cls):
        cls.downloads = cls.make_downloads_folder()
        cls.tls = TlsSite(cls.session.dir)
        cls.addClassCleanup(cls.tls.close)
        cls.targets = {
            "go-unknown": "http://no-such-host.invalid/",
            "go-tls": f"https://127.0.0.1:{cls.tls.port}/",
            "go-download": "/download",
            "go-stream": "/stream",
            "go-loop": "/loop",
            "go-silent": "/silent",
        }

    @classmethod
    def start_site(cls):
        return None  # the test brings its site up on the port once the program runs

    # -- helpers

    def type(self, text):
        self.session.xdotool("type", "--delay", "40", text)

    def mark(self):
        return self.program.mark()

    def wait_log(self, pattern, start, what, timeout=30):
        """Waits for the program's debug line matching pattern after the mark start."""
        del what
        return self.program.wait_line(r".*" + pattern + r".*", since=start, timeout=timeout)

    def error_page_shows(self, what):
        """Waits until the view shows our error page (its heading in the bar colour and its
        retry button); returns the screenshot and the retry button's centre."""
        def find():
            shot = self.shot(what)
            view = (0, TOP + 4, SCREEN[0], SCREEN[1] - TOP - 30)
            heading = shot.count(view, lambda p: near(p, BAR, 4))
            button = self.locate(shot, RETRY, view)
            return (shot, button) if heading > 2000 and button else None
        return e2e.wait_until(find, f"the error page ({what})", 30, interval=0.5)

    def wait_view_colour(self, colour, what):
        e2e.wait_until(lambda: near(self.session.screenshot().pixel(600, TOP + 20), colour, 6), what, 30,
                       interval=0.3)

    @staticmethod
    def locate(shot, colour, rect):
        x0, y0, w, h = rect
        xs, ys = [], []
        for y in range(y0, y0 + h, 2):
            for x in range(x0, x0 + w, 4):
                if near(shot.pixel(x, y), colour, 3):
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 20:
            return None
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def lookup(self, name):
        """Ctrl+L in browser mode, then a name and Enter; returns when browser mode is back."""
        self.key("ctrl+l")
        x, y, w, h = self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
        self.assertEqual((x, y), ((SCREEN[0] - 381) // 2, (SCREEN[1] - 179) // 2))
        if not getattr(self, "compact_shot", None):
            time.sleep(0.5)
            self.compact_shot = self.shot("new-lookup-compact")
        self.type(name)
        self.key("Return")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "browser mode again")

    # -- the run

    def test_a_user_run(self):
        s = self.session
        env = {"G_MESSAGES_DEBUG": "Velbrook"}
        self.program = s.start_program([APP], env)
        self.wid = s.find_window(TITLE)
        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")

        # Nothing listens on the site's port yet: our error page, in Chinese, with the retry.
        time.sleep(0.5)
        self.type("alice")
        self.key("Return")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "browser mode")
        self.wait_log(r"load problem no-answer: http://127\.0\.0\.1:\d+/g/x/#username=alice", 0,
                      "the refused connection's error page")
        _, retry = self.error_page_shows("error-refused")

        # The site comes up; 重试 loads the same lookup.
        self.site = TroubledSite(PORT, self.targets)
        self.addClassCleanup(self.site.close)
        self.click(*retry)
        e2e.wait_until(lambda: ("/g/x/", "#username=alice") in self.site.reports, "the retried lookup", 30)

        # One entry per lookup: neither a warming blank page nor the error page stands before it.
        self.wait_view_colour((0, 255, 0), "the lookup page on screen")
        self.key("alt+Left")
        time.sleep(1.5)
        self.wait_view_colour((0, 255, 0), "the lookup page still, Back having nothing before it")

        # F5 reloads: the site sees the page asked for again.
        before = self.site.requests.count("/g/x/")
        self.key("F5")
        e2e.wait_until(lambda: self.site.requests.count("/g/x/") > before, "the reload's request", 30)
        before = self.site.requests.count("/g/x/")
        self.key("ctrl+shift+r")
        e2e.wait_until(lambda: self.site.requests.count("/g/x/") > before, "the reload from the network", 30)

        # A link on the page, then Alt+Left goes back to the lookup.
        time.sleep(0.5)
        self.click(400, TOP + 60)
        e2e.wait_until(lambda: ("/next", "") in self.site.reports, "the linked page", 30)
        self.wait_view_colour((255, 255, 0), "the linked page on screen")
        # Back may come from the engine's page cache, without a request: the screen tells.
        self.key("alt+Left")
        self.wait_view_colour((0, 255, 0), "the lookup page back on screen")
        self.key("alt+Right")
        self.wait_view_colour((255, 255, 0), "forward to the linked page")
        self.key("alt+Left")
        self.wait_view_colour((0, 255, 0), "the lookup page again")

        # Ctrl+L: the compact window as it started, the last name selected; a slow second
        # lookup shows the progress line under the title bar, gone once the page is there.
        # Meanwhile the first name's page is not shown for the second name.
        pid = self.program.proc.pid
        self.site.delay = 5
        self.lookup("bob")
        saw_line = None
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            shot = self.shot("progress-line")
            line = shot.count((1, TOP, SCREEN[0] - 2, 3), lambda p: near(p, PROGRESS, 12))
            if line > 20:
                saw_line = line
            self.assertEqual(shot.count((0, TOP + 4, SCREEN[0], 200), lambda p: near(p, (0, 255, 0), 6)), 0,
                             "the first name's page while the second one's is coming")
        self.assertTrue(saw_line, "the progress line shows while the page loads")
        e2e.wait_until(lambda: ("/g/x/", "#username=bob") in self.site.reports, "the second name's page", 30)
        self.site.delay = 0
        time.sleep(1.0)
        after = self.shot("progress-done")
        self.assertLess(after.count((1, TOP, SCREEN[0] - 2, 3), lambda p: near(p, PROGRESS, 12)), 5,
                        "the progress line is gone after the load")
        # The view came into sight with its page, and took the keyboard then.
        self.wait_view_colour((0, 255, 0), "the second name's page on screen")
        self.key("x")
        e2e.wait_until(lambda: ("key", "x") in self.site.reports, "a key typed into the second name's page")
        self.assertEqual(self.program.proc.pid, pid)
        self.assertIsNone(self.program.proc.poll())

        # Only the fragment differs from the page shown: still a new load of the page.
        before = self.site.requests.count("/g/x/")
        self.lookup("bob2")
        e2e.wait_until(lambda: self.site.requests.count("/g/x/") > before, "a request for the fragment-only lookup")

        # An unknown host.
        mark = self.mark()
        self.lookup("go-unknown")
        self.wait_log(r"load problem not-found: http://no-such-host\.invalid/", mark, "the unknown host's page")
        self.error_page_shows("error-unknown-host")

        # A self-signed certificate: the certificate page, and nothing of the site's page.
        mark = self.mark()
        self.lookup("go-tls")
        self.wait_log(r"load problem certificate: https://127\.0\.0\.1:\d+/", mark, "the certificate page")
        shot, _ = self.error_page_shows("error-certificate")
        self.assertEqual(self.tls.requests, [])
        self.assertLess(shot.count((0, TOP + 4, SCREEN[0], 600), lambda p: near(p, (255, 0, 0), 10)), 10)

        # A redirect loop.
        mark = self.mark()
        self.lookup("go-loop")
        self.wait_log(r"load problem too-many-redirects: ", mark, "the redirect loop's page")

        # A site that never answers: the window still answers keys, and Escape stops the load.
        mark = self.mark()
        self.lookup("go-silent")
        e2e.wait_until(lambda: "/silent" in self.site.requests, "the silent request")
        self.key("Escape")
        self.wait_log(r"load problem stopped: http://127\.0\.0\.1:\d+/silent", mark, "the stopped page")

        # A page that never ends: a new lookup replaces it.
        self.lookup("go-stream")
        e2e.wait_until(lambda: "/stream" in self.site.requests, "the endless page")
        time.sleep(1.0)
        self.lookup("carol")
        e2e.wait_until(lambda: ("/g/x/", "#username=carol") in self.site.reports, "a lookup after the endless page")

        # The web process dies: the page is loaded again once; dying again shows the error page.
        def web_processes():
            return {p for p in self.program.descendants() if e2e.process_name(p).startswith("WebKitWebProc")}
        first = web_processes()
        self.assertTrue(first)
        mark = self.mark()
        for p in first:
            os.kill(p, signal.SIGKILL)
        second = e2e.wait_until(lambda: (web_processes() - first) or None, "a new web process", 30)
        e2e.wait_until(lambda: self.site.reports.count(("/g/x/", "#username=carol")) >= 2, "the page loaded again")
        for p in second:
            os.kill(p, signal.SIGKILL)
        self.wait_log(r"load problem crashed: http://127\.0\.0\.1:\d+/g/x/#username=carol", mark, "the crash page")
        self.error_page_shows("error-crashed")

        # A download: the save dialog in Downloads with a safe name; Cancel leaves no file.
        self.lookup("go-download")
        dialog = e2e.wait_until(lambda: s.windows_named("保存文件") or None, "the save dialog", 30)[0]
        time.sleep(1.0)
        self.shot("save-dialog")
        s.xdotool("windowactivate", "--sync", dialog)
        self.key("Escape")
        e2e.wait_until(lambda: not [w for w in s.windows_named("保存文件")
                                    if s.window_info(w).get("Map State") == "IsViewable"], "the dialog to close")
        time.sleep(1.5)
        self.assertEqual(os.listdir(self.downloads), [])
        self.assertEqual([f for f in os.listdir(s.env["HOME"]) if "report" in f], [])

        # A name that makes the address longer than 100k characters.
        mark = self.mark()
        self.key("ctrl+l")
        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
        s.xdotool("type", "--delay", "0", "x" * 50)
        for _ in range(11):  # doubled eleven times: 102400 characters
            self.key("ctrl+a", "ctrl+c", "End", "ctrl+v")
        started = time.monotonic()
        self.key("Return")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "browser mode for the long name")
        self.assertLess(time.monotonic() - started, 20)
        self.assertIsNone(self.program.proc.poll())

        # The close button still ends the program normally.
        self.click(SCREEN[0] - 14, 16)
        e2e.wait_until(lambda: self.program.proc.poll() is not None, "the program to end")
        self.assertEqual(self.program.proc.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
