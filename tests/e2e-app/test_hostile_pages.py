"""End to end: pages that try to take the program hostage, and data folders that cannot be used.

One run of the real program against a loopback site whose lookup page turns hostile by the name
looked up, each case with what the user must see:

    name        the page                                       the user sees
    alerts      alert() in an endless loop                     the program's own dialog (the
                                                               second one offers to stop them);
                                                               Ctrl+L, a name and Enter load the
                                                               new name's page
    confirms    confirm() in an endless loop                   the same
    cpu         while (true) {} after the load                 Ctrl+L, a name, Enter: the new page
    leave       a beforeunload question                        no question at a new lookup; the
                                                               program's own (in Chinese) when a
                                                               link leaves the page
    downloads   50 hidden iframes, each an attachment          at most one save dialog
    prints      window.print() every half second               no print dialog
    (burst)     20 launches of `velbrook NAME` at once         the page of the last name the
                                                               program was asked for

Then the program started with XDG_DATA_HOME or XDG_CACHE_HOME set to a file, a read-only
folder and a full file system: the window opens and a lookup reaches the page, and the program
says once that the website data is kept in memory. A folder that is a file (XDG_CONFIG_HOME's
too) has a private folder put in its place for the run, removed when the program ends, so the
pages still run in the sandbox.
"""

import os
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, SCREEN, TITLE, AppTestCase  # noqa: E402

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lookup</title></head>
<body style="margin:0;background:#fff">
<a id="away" href="/away" style="display:block;height:200px;background:#00ff00">away</a>
<script>
  const name = decodeURIComponent(location.hash).replace(/^#username=/, '');
  const hostile = {
    alerts() { let n = 0; for (;;) alert('警告 ' + (++n)); },
    confirms() { for (;;) confirm('确定吗？'); },
    cpu() { for (;;) {} },
    leave() {
      addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = 'stay'; });
    },
    downloads() {
      for (let i = 0; i < 50; i++) {
        const f = document.createElement('iframe');
        f.style.display = 'none';
        f.src = '/attachment?' + i;
        document.body.appendChild(f);
      }
    },
    prints() { setInterval(() => window.print(), 500); },
  };
  fetch('/report?hash=' + encodeURIComponent(location.hash)).then(() => {
    if (name in hostile) setTimeout(hostile[name], 200);
  });
</script>
</body></html>
"""


# The program's debug line for each lookup it was asked for.
ASKED = re.compile(r"lookup asked: \S*#username=(\S+)")


class HostileSite(e2e.ScriptedSite):
    def __init__(self, port):
        self.reports = []       # the names the lookup pages reported, in order
        self.attachments = 0    # attachment requests answered
        self.delay = 0.0        # seconds before the lookup page answers
        self.lock = threading.Lock()
        super().__init__(port)

    def answer(self, request, url):
        if url.path == "/report":
            q = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            name = urllib.parse.unquote(q.get("hash", [""])[0]).replace("#username=", "", 1)
            with self.lock:
                self.reports.append(name)
            return request.send_body(b"ok", "text/plain")
        if url.path == "/g/x/":
            time.sleep(self.delay)
            return request.send_body(PAGE.encode("utf-8"))
        if url.path == "/attachment":
            with self.lock:
                self.attachments += 1
            return request.send_body(b"x" * 1000, "application/octet-stream",
                                     headers=[("Content-Disposition", 'attachment; filename="a.bin"')])
        if url.path == "/away":
            return request.send_body(b"<body style='background:#ffff00'>away</body>")
        return request.send_body(b"not here", "text/plain", 404)

    def last(self):
        with self.lock:
            return self.reports[-1] if self.reports else None


class HostilePagesEndToEnd(AppTestCase):
    session_name = "hostile"

    @classmethod
    def prepare_session(cls):
        cls.downloads = cls.make_downloads_folder()
        # Second launches hand their names over the session bus.
        cls.session.start_session_bus()

    @classmethod
    def start_site(cls):
        site = HostileSite(PORT)
        cls.addClassCleanup(site.close)
        return site

    def type(self, text):
        self.session.xdotool("type", "--delay", "40", text)

    def visible(self, title):
        return [w for w in self.session.windows_named(title)
                if self.session.window_info(w).get("Map State") == "IsViewable"]

    def other_windows(self):
        """Viewable top-level windows other than the program's own (dialogs of any kind)."""
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=self.session.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
        titles = set()
        for line in r.stdout.decode().split():
            title = self.session.window_title(int(line))
            if title and title != TITLE and not title.startswith("openbox"):
                titles.add(title)
        return titles

    def lookup(self, name):
        """Ctrl+L, the name and Enter, as a user does; seconds until the page reported it."""
        self.key("ctrl+l")
        self.wait_geometry(lambda g: g[2:] == (381, 179), f"the compact window before {name!r}")
        started = time.monotonic()
        self.type(name)
        self.key("Return")
        self.wait_geometry(lambda g: g[2:] == SCREEN, f"browser mode for {name!r}")
        e2e.wait_until(lambda: self.site.last() == name, f"the page of {name!r}", 30)
        return time.monotonic() - started

    def test_a_user_run(self):
        s = self.session
        self.program = s.start_program([APP], {"G_MESSAGES_DEBUG": "Velbrook"})
        self.wid = s.find_window(TITLE)
        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
        time.sleep(0.5)
        self.type("plain")
        self.key("Return")
        self.wait_geometry(lambda g: g[2:] == SCREEN, "browser mode")
        e2e.wait_until(lambda: self.site.last() == "plain", "the first page")
        normal = self.lookup("plain2")
        bound = max(10.0, 4 * normal)

        # Dialog loops: the program's own dialog, then a new lookup wins within a normal
        # lookup's time (give or take the machine's load).
        for loop in ("alerts", "confirms"):
            with self.subTest(loop):
                self.lookup(loop)
                e2e.wait_until(lambda: self.visible("网页消息") or None, f"the page's dialog ({loop})", 20)
                time.sleep(0.5)
                self.shot(f"dialog-{loop}")
                # The second dialog offers to stop them: Enter answers the first.
                self.key("Return")
                time.sleep(1.0)
                self.shot(f"dialog-{loop}-second")
                took = self.lookup(f"after-{loop}")
                self.assertLess(took, bound, f"the lookup after {loop} took {took:.1f}s (a normal one {normal:.1f}s)")
                self.assertFalse(self.visible("网页消息"), "no dialog of the page left open")

        # A page that never ends its script.
        self.lookup("cpu")
        time.sleep(2.0)
        took = self.lookup("after-cpu")
        self.assertLess(took, bound, f"the lookup after the busy page took {took:.1f}s (a normal one {normal:.1f}s)")

        # A leave-page question: a lookup goes without it; a link away asks in Chinese.
        self.lookup("leave")
        time.sleep(0.5)
        self.click(SCREEN[0] // 2, 400)  # the page has been used: it may ask now
        time.sleep(0.3)
        self.lookup("after-leave")
        self.assertFalse(self.other_windows(), "no question at a lookup")
        self.lookup("leave")
        time.sleep(0.5)
        self.click(SCREEN[0] // 2, 100)  # the link away
        e2e.wait_until(lambda: self.visible("要离开此网站吗？") or None, "the program's own leave question", 20)
        self.shot("leave-question")
        self.key("Escape")  # stays
        e2e.wait_until(lambda: not self.visible("要离开此网站吗？"), "the question to close")
        self.lookup("after-leave2")

        # 50 attachments with no click: one save dialog at the most, none after Escape.
        self.lookup("downloads")
        e2e.wait_until(lambda: self.site.attachments >= 50, "the attachments to be asked for", 30)
        seen = 0
        deadline = time.monotonic() + 4
        while time.monotonic() < deadline:
            seen = max(seen, len(self.visible("保存文件")))
            time.sleep(0.2)
        self.assertLessEqual(seen, 1)
        for dialog in self.visible("保存文件"):
            s.xdotool("windowactivate", "--sync", dialog)
            self.key("Escape")
        time.sleep(2.0)
        self.assertFalse(self.visible("保存文件"), "no save dialog after Escape")
        self.assertEqual(os.listdir(self.downloads), [])

        # A print loop: no print dialog.
        self.lookup("prints")
        time.sleep(3.0)
        self.assertFalse(self.other_windows(), "no print dialog")
        self.lookup("after-prints")

        # A burst of launches while pages load slowly: the last name the program was asked for
        # (its debug log tells the order they came in) is the page that shows.
        self.site.delay = 0.3
        mark = self.program.mark()
        launches = [subprocess.Popen([APP, f"burst-{i}"], env=s.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL) for i in range(20)]
        for p in launches:
            self.assertEqual(p.wait(timeout=60), 0)
        asked = e2e.wait_until(
            lambda: (lambda names: names if len(names) == 20 else None)(
                [m.group(1) for m in map(ASKED.search, self.program.since(mark)) if m]),
            "the twenty lookups to reach the program", 30)
        self.assertEqual(sorted(asked), sorted(f"burst-{i}" for i in range(20)), "no lookup lost")
        e2e.wait_until(lambda: self.site.last() == asked[-1], "the last name's page", 30)
        time.sleep(2.0)
        self.assertEqual(self.site.last(), asked[-1], "no earlier name's page after the last one")
        self.site.delay = 0
        self.shot("after-burst")

        self.assertIsNone(self.program.proc.poll())
        self.click(SCREEN[0] - 14, 16)
        e2e.wait_until(lambda: self.program.proc.poll() is not None, "the program to end")
        self.assertEqual(self.program.proc.returncode, 0)


def mount_tmpfs(path, options):
    """Mounts a tmpfs at path; the reason when this machine cannot (not root, no mount)."""
    os.makedirs(path, exist_ok=True)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", path], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, timeout=20)
    return None if r.returncode == 0 else r.stdout.decode(errors="replace").strip() or "mount failed"


class UnusableDataFoldersEndToEnd(AppTestCase):
    session_name = "folders"

    @classmethod
    def prepare_session(cls):
        cls.mounts = []

        def unmount():
            for m in reversed(cls.mounts):
                subprocess.run(["umount", "-l", m], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.addClassCleanup(unmount)

    @classmethod
    def start_site(cls):
        site = HostileSite(PORT)
        cls.addClassCleanup(site.close)
        return site

    def folder(self, kind, variable):
        """A folder of the given kind to point variable at; None with a reason to skip."""
        base = self.session.path(f"{variable}-{kind}")
        if kind == "file":
            with open(base, "w") as f:
                f.write("not a folder")
            return base, None
        if kind == "read-only":
            why = mount_tmpfs(base, "ro,size=1m")
            if why:
                return None, why
            self.mounts.append(base)
            return base, None
        why = mount_tmpfs(base, "size=64k")
        if why:
            return None, why
        self.mounts.append(base)
        try:
            with open(os.path.join(base, "filler"), "wb") as f:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
        except OSError:
            pass  # full
        return base, None

    def sandboxed(self, program):
        """The program's bubblewrap processes (the sandbox its web process runs in)."""
        return [pid for pid in program.descendants() if e2e.process_name(pid).startswith("bwrap")]

    def stand_ins(self):
        """The private folders the program put in place of unusable ones in the runtime folder."""
        runtime = self.session.env["XDG_RUNTIME_DIR"]
        return [os.path.join(runtime, e) for e in os.listdir(runtime) if e.startswith("velbrook-folders-")]

    def test_each_folder(self):
        s = self.session
        cases = [(variable, kind) for variable in ("XDG_DATA_HOME", "XDG_CACHE_HOME")
                 for kind in ("file", "read-only", "full")] + [("XDG_CONFIG_HOME", "file")]
        for variable, kind in cases:
            with self.subTest(variable=variable, kind=kind):
                path, why = self.folder(kind, variable)
                if path is None:
                    self.skipTest(f"cannot make a {kind} folder here: {why}")
                name = f"{variable.lower()}-{kind}"
                # A folder that is a file once ended the program at its first key: typed
                # here, the name from the command line elsewhere.
                typed = kind == "file"
                program = s.start_program([APP] if typed else [APP, name], {variable: path})
                try:
                    self.wid = s.find_window(TITLE)
                    if typed:
                        self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
                        time.sleep(0.5)
                        s.xdotool("type", "--delay", "150", name)
                        self.key("Return")
                    e2e.wait_until(lambda: self.site.last() == name, f"the page with {variable} {kind}", 60)
                    time.sleep(0.5)
                    self.shot(f"folders-{name}")
                    if kind == "file":
                        # A private folder stands in for the file, and the page runs sandboxed.
                        standing = self.stand_ins()
                        self.assertEqual(len(standing), 1, "one private folder in the runtime folder")
                        self.assertEqual(os.stat(standing[0]).st_mode & 0o777, 0o700)
                        if e2e.sandbox_works():
                            self.assertTrue(self.sandboxed(program), "the web process runs in the sandbox")
                    # Keys reach the window; the program goes on, looks up and ends as asked.
                    self.key("ctrl+l")
                    self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
                    self.session.xdotool("type", "--delay", "40", "x")
                    time.sleep(1.0)
                    self.assertIsNone(program.proc.poll(), "the program runs on")
                    self.key("Return")
                    e2e.wait_until(lambda: self.site.last() == "x", f"the next page with {variable} {kind}", 60)
                    self.wait_geometry(lambda g: g[2:] == SCREEN, "browser mode")
                    self.click(SCREEN[0] - 14, 16)
                    e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end")
                    self.assertEqual(program.proc.returncode, 0)
                finally:
                    s.stop_program(program)
                self.assertEqual(self.stand_ins(), [], "no private folder left behind")
                with open(program._log.name, encoding="utf-8", errors="replace") as f:
                    log = f.read()
                said = [line for line in log.splitlines() if line.startswith("velbrook: website data is kept in memory")]
                # The configuration folder holds no website data.
                self.assertEqual(len(said), 0 if variable == "XDG_CONFIG_HOME" else 1,
                                 "said once on the standard error")
                self.assertNotIn("without the sandbox", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
