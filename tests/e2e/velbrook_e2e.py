"""End-to-end harness: real programs on a virtual X display, driven like a user.

Reusable pieces (python3 standard library only, plus Xvfb, openbox, xdotool, xwininfo, xprop
and ImageMagick's import):

    with Session() as s:                      # Xvfb on a free display + openbox, a private
        site = s.start_site()                 # XDG home, a recording default browser
        p = s.start_program([binary, ...])    # stdout read line by line
        w = s.find_window("Caption")          # X window id by exact title
        s.wait_until(lambda: ..., "what")     # bounded wait with a message
        shot = s.screenshot("name")           # whole screen; shot.pixel(x, y)
        s.xdotool("key", "Return")
        s.browser_opened()                    # addresses the recording browser got

    class MySite(ScriptedSite):               # a loopback site whose answers a test writes
        def answer(self, request, url): request.send_body(b"...")

app_case.AppTestCase sets up such a session for a test class of the real program.

Everything started is stopped when the session ends, also on failure. Set
VELBROOK_E2E_KEEP=1 to keep the session folder (screenshots, logs) for a look afterwards.
"""

import http.server
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

DEFAULT_TIMEOUT = 15.0


class E2EError(AssertionError):
    pass


def wait_until(condition, what, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Calls condition until it returns something true; returns that, or raises E2EError."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise E2EError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---------------------------------------------------------------- screenshots


class Screenshot:
    """A screen image in memory (from a binary PPM)."""

    def __init__(self, path, data):
        self.path = path
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not m:
            raise E2EError("unexpected image format from import")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        if int(m.group(3)) != 255:
            raise E2EError("screenshot is not 8 bits per channel")
        self._pixels = data[m.end():]

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise E2EError(f"pixel ({x}, {y}) outside the {self.width}x{self.height} screen")
        i = (y * self.width + x) * 3
        return tuple(self._pixels[i:i + 3])

    def count(self, rect, predicate):
        """How many pixels of rect (x, y, w, h) satisfy predicate((r, g, b))."""
        x0, y0, w, h = rect
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if predicate(self.pixel(x, y)))


# ---------------------------------------------------------------- programs


class Program:
    """A started program whose stdout lines are collected; stdin takes commands."""

    def __init__(self, args, env, log_path):
        self.args = args
        self._log = open(log_path, "w", encoding="utf-8")
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self._log, start_new_session=True)
        self.lines = []
        self._queue = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self._queue.put(line)
        self._queue.put(None)

    def _drain(self):
        while True:
            try:
                line = self._queue.get_nowait()
            except queue.Empty:
                return
            if line is not None:
                self.lines.append(line)
                self._log.write("> " + line + "\n")
                self._log.flush()

    def send(self, command):
        self._log.write("< " + command + "\n")
        self._log.flush()
        self.proc.stdin.write((command + "\n").encode("utf-8"))
        self.proc.stdin.flush()

    def mark(self):
        """A position in the output; lines after it can be awaited or read."""
        self._drain()
        return len(self.lines)

    def since(self, mark):
        self._drain()
        return self.lines[mark:]

    def wait_line(self, pattern, since=0, timeout=DEFAULT_TIMEOUT):
        """Waits for a line matching the regular expression; returns its match."""
        rx = re.compile(pattern)

        def find():
            self._drain()
            for line in self.lines[since:]:
                m = rx.fullmatch(line)
                if m:
                    return m
            if self.proc.poll() is not None:
                raise E2EError(f"{self.args[0]} ended ({self.proc.returncode}) before printing /{pattern}/")
            return None

        return wait_until(find, f"a line /{pattern}/ from {os.path.basename(self.args[0])}", timeout)

    def descendants(self):
        """Process ids of every process below this one."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", "rb") as f:
                    stat = f.read().decode("utf-8", "replace")
            except OSError:
                continue
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        found, todo = [], [self.proc.pid]
        while todo:
            for child in children.get(todo.pop(), []):
                found.append(child)
                todo.append(child)
        return found

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            try:
                self.proc.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass
        for pid in self.descendants():
            _kill(pid)
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except OSError:
                pass
            self.proc.wait(timeout=5)
        self._reader.join(timeout=5)
        self._drain()
        for stream in (self.proc.stdin, self.proc.stdout):
            try:
                stream.close()
            except OSError:
                pass
        self._log.close()


def _kill(pid, sig=signal.SIGKILL):
    try:
        os.kill(pid, sig)
    except OSError:
        pass


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return ""


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return ""


# ---------------------------------------------------------------- the lookup site

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Lookup</title></head>
<body style="margin:0;background:#fff">
<div id="seen" style="font:16px sans-serif;padding:8px;background:#ff00ff;color:#fff">lookup</div>
<a id="elsewhere" href="/elsewhere?from=page" target="_blank"
   style="display:block;height:40px;background:#00ff00">a link that opens a new window</a>
<script>
  // Reports the fragment the page was loaded with. The program loads the page afresh for each
  // lookup, also when only the fragment differs, so a report comes from each lookup's load;
  // a mere move within the page (which comes first) reports nothing.
  function report() {
    const hash = location.hash;
    // What the page itself reads from the fragment (nothing when it cannot be decoded).
    let decoded = null;
    try { decoded = decodeURIComponent(hash); } catch (e) {}
    document.getElementById('seen').textContent = decoded === null ? hash : decoded;
    // Posted: a pasted name can be longer than a request line may be.
    fetch('/report', {method: 'POST', body: JSON.stringify({path: location.pathname, hash: hash, decoded: decoded})});
  }
  report();
</script>
</body></html>
"""


class LookupSite:
    """A loopback web site: every page reports the address fragment it was loaded with; the
    reports are kept in memory and appended to a file (one JSON object per line). A test may
    serve pages of its own: pages maps a path to its HTML."""

    def __init__(self, record_path, port=0):
        self.record_path = record_path
        self.reports = []
        self.pages = {}
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def record(self, path, raw, decoded=None):
                report = {"path": path, "hash": raw,
                          "fragment": urllib.parse.unquote(raw[1:] if raw.startswith("#") else raw),
                          "decoded": decoded}
                site.reports.append(report)
                with open(site.record_path, "a", encoding="utf-8") as f:
                    f.write(json.dumps(report, ensure_ascii=False) + "\n")

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                posted = json.loads(self.rfile.read(length).decode("utf-8"))
                self.record(posted.get("path", ""), posted.get("hash", ""), posted.get("decoded"))
                self.send_response(200)
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                if url.path == "/report":
                    q = urllib.parse.parse_qs(url.query, keep_blank_values=True)
                    self.record(q.get("path", [""])[0], q.get("hash", [""])[0], q["decoded"][0] if "decoded" in q else None)
                    body, kind = b"ok", "text/plain"
                elif url.path == "/favicon.ico":
                    self.send_response(404)
                    self.end_headers()
                    return
                else:
                    body, kind = site.pages.get(url.path, PAGE).encode("utf-8"), "text/html; charset=utf-8"
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.port = self.server.server_address[1]
        self.address = f"http://127.0.0.1:{self.port}"
        self._thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class ScriptedSite:
    """A loopback web site (HTTP/1.1) whose answers a test writes: a subclass's answer(request,
    url) serves each GET, url being the request's urllib.parse.urlsplit, and answers through
    request.send_body or the handler's own calls. port 0 lets the system pick one."""

    def __init__(self, port=0):
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def send_body(self, body, kind="text/html; charset=utf-8", status=200, headers=()):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                for k, v in headers:
                    self.send_header(k, v)
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                site.answer(self, urllib.parse.urlsplit(self.path))

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def answer(self, request, url):
        raise NotImplementedError

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ---------------------------------------------------------------- the session


class Session:
    """A virtual display with a window manager, a private desktop home and a recording
    default browser. Use as a context manager."""

    def __init__(self, screen="1280x1024", name="e2e"):
        self.screen = tuple(int(v) for v in screen.split("x"))
        self.dir = tempfile.mkdtemp(prefix=f"velbrook-{name}-")
        self.keep = bool(os.environ.get("VELBROOK_E2E_KEEP"))
        self._processes = []
        self._programs = []
        self._sites = []
        self.display = None
        self.env = None
        self._shots = 0
        self._closed = False
        self._started = 0

    # -- lifetime

    def __enter__(self):
        try:
            self._setup_home()
            self._start_display()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self._closed:
            return
        self._closed = True
        for program in reversed(self._programs):
            try:
                program.stop()
            except Exception:
                pass
        for site in self._sites:
            site.stop()
        for proc in reversed(self._processes):
            if proc.poll() is None:
                proc.terminate()
                # With what it started in its group (services the session bus activated).
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except OSError:
                    pass
                try:
                    proc.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self._programs, self._sites, self._processes = [], [], []
        self._stop_leftovers()
        if self.keep:
            print(f"e2e session kept in {self.dir}")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def _stop_leftovers(self):
        """Stops what the session's programs started and left running on their own: a session bus
        that GIO launched for a program without one, the accessibility bus and its launcher. They
        are known by the session's runtime folder in their environment."""
        if not self.env:
            return
        mark = ("XDG_RUNTIME_DIR=" + self.env["XDG_RUNTIME_DIR"]).encode() + b"\0"
        left = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if mark in f.read() + b"\0":
                        left.append(int(entry))
            except OSError:
                pass
        for pid in left:
            _kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + 3
        while left and time.monotonic() < deadline:
            left = [pid for pid in left if os.path.exists(f"/proc/{pid}") and process_state(pid) != "Z"]
            time.sleep(0.05)
        for pid in left:
            _kill(pid)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _setup_home(self):
        env = dict(os.environ)
        for var in ("GTK_IM_MODULE", "XMODIFIERS", "QT_IM_MODULE", "WAYLAND_DISPLAY", "GDK_BACKEND",
                    "DBUS_SESSION_BUS_ADDRESS", "GDK_SCALE", "GDK_DPI_SCALE"):
            env.pop(var, None)
        for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                         ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
            os.makedirs(self.path(sub), mode=0o700, exist_ok=True)
            env[var] = self.path(sub)
        env["NO_AT_BRIDGE"] = "1"
        # GTK's own simple input method unless a test starts a desktop input method.
        env["GTK_IM_MODULE"] = "gtk-im-context-simple"
        env["LANG"] = env.get("LANG") or "C.UTF-8"
        # WebKit's own switch, for machines whose kernel cannot run its sandbox.
        if not sandbox_works():
            env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        self.env = env
        self._setup_recording_browser()

    def _setup_recording_browser(self):
        self.browser_record = self.path("browser-opened.txt")
        script = self.path("record-browser")
        with open(script, "w", encoding="utf-8") as f:
            # Each launch also leaves the environment it got, in a file of its own.
            f.write("#!/bin/sh\nenv -0 > '" + self.path("browser-env") + "'/$(date +%s%N)\n"
                    "printf '%s\\n' \"$1\" >> '" + self.browser_record + "'\n")
        os.makedirs(self.path("browser-env"), exist_ok=True)
        os.chmod(script, 0o755)
        apps = self.path("data", "applications")
        os.makedirs(apps, exist_ok=True)
        schemes = ["http", "https", "mailto"]
        with open(os.path.join(apps, "velbrook-recorder.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recording browser\n"
                    f"Exec={script} %u\nNoDisplay=true\n"
                    "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        with open(self.path("config", "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write(f"x-scheme-handler/{s}=velbrook-recorder.desktop\n")

    def _start_display(self):
        # Xvfb picks a free display number itself and writes it to a pipe.
        w, h = self.screen
        read_fd, write_fd = os.pipe()
        log = open(self.path("xvfb.log"), "w")
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
                                 "-nolisten", "tcp", "-nocursor", "-noreset"], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log, pass_fds=(write_fd,), start_new_session=True)
        log.close()
        os.close(write_fd)
        self._processes.append(xvfb)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise E2EError(f"Xvfb did not start: {self._log_text('xvfb.log')}")
        self.display = ":" + number.decode()
        self.env["DISPLAY"] = self.display
        wait_until(lambda: self._quiet(["xprop", "-root"]) == 0, "the X server to answer", 20)
        openbox = self._spawn(["openbox", "--config-file", self._openbox_config()], "openbox")

        def window_manager_up():
            if openbox.poll() is not None:
                raise E2EError(f"openbox ended: {self._log_text('openbox.log')}")
            return "window id" in self._output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])

        wait_until(window_manager_up, "the window manager", 20)

    def _log_text(self, name):
        try:
            with open(self.path(name), encoding="utf-8", errors="replace") as f:
                return f.read().strip()[-2000:]
        except OSError:
            return ""

    def _openbox_config(self):
        """The distribution's openbox setup plus Super+Up to maximize/restore the active
        window: a way for the window manager to change a window's state on its own."""
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            rc = f.read()
        binding = '<keybind key="W-Up"><action name="ToggleMaximize"/></keybind>\n'
        rc = rc.replace("</keyboard>", binding + "</keyboard>", 1)
        path = self.path("openbox-rc.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(rc)
        return path

    def _spawn(self, args, name):
        log = open(self.path(f"{name}.log"), "w")
        proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True)
        log.close()
        self._processes.append(proc)
        return proc

    def _quiet(self, args):
        return subprocess.run(args, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def _output(self, args):
        r = subprocess.run(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
        return r.stdout.decode("utf-8", "replace")

    # -- pieces

    def start_site(self, port=0):
        site = LookupSite(self.path("site-reports.jsonl"), port)
        self._sites.append(site)
        return site

    def start_session_bus(self):
        """A private session bus for the programs started afterwards (without one, a program
        that asks for the bus makes the X server start one that outlives the session)."""
        if self.env.get("DBUS_SESSION_BUS_ADDRESS"):
            return
        read_fd, write_fd = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_fd}"],
                               env=self.env, pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_fd)
        self._processes.append(bus)
        with os.fdopen(read_fd, "rb") as pipe:
            address = pipe.readline().decode().strip()
        if not address:
            raise E2EError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_input_method(self, engine="libpinyin"):
        """Starts the desktop's input method as a Chinese desktop runs it: a private session
        bus, the accessibility bus (the candidate window's items can be found through it),
        ibus-daemon with its candidate window, and the engine. Its settings and learnt words
        stay in the session's home. Programs started afterwards use it. Raises
        unittest.SkipTest only when ibus is not installed at all."""
        import unittest
        for tool in ("ibus-daemon", "ibus", "dbus-daemon"):
            if not shutil.which(tool):
                raise unittest.SkipTest(f"{tool} is not installed (scripts/setup installs it)")
        self.start_session_bus()
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if os.path.exists(launcher):
            self._spawn([launcher, "--launch-immediately"], "at-spi-bus")
        # The engine is the only one, so that every input context starts with it.
        if shutil.which("gsettings"):
            for key in ("preload-engines", "engines-order"):
                subprocess.run(["gsettings", "set", "org.freedesktop.ibus.general", key, f"['{engine}']"],
                               env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        panel = "/usr/libexec/ibus-ui-gtk3"
        ime_env = dict(self.env)
        ime_env.pop("NO_AT_BRIDGE", None)  # the candidate window is read through the accessibility bus
        # A panel that comes up before the accessibility bus answers never joins it, and its
        # candidates cannot be read: such a daemon is started again, panel and all.
        for attempt in range(3):
            log = open(self.path("ibus.log"), "a")
            daemon = subprocess.Popen(["ibus-daemon", "--replace", "--verbose"] +
                                      (["--panel", panel] if os.path.exists(panel) else []),
                                      env=ime_env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                      start_new_session=True)
            log.close()
            self._processes.append(daemon)
            if not os.path.exists(panel):
                break
            try:
                wait_until(lambda: "ibus-ui-gtk3" in self._accessible_apps(), "ibus's panel on the accessibility bus", 10,
                           interval=0.3)
                break
            except E2EError:
                if attempt == 2:
                    raise
                os.killpg(daemon.pid, signal.SIGTERM)
                daemon.wait(10)

        self._ime = (daemon, engine)
        self.use_input_method_engine()
        self.env["GTK_IM_MODULE"] = "ibus"
        self.env.pop("XMODIFIERS", None)

    def use_input_method_engine(self):
        """Switches the input method to its engine; call it again once a program's window has
        the focus (a new input context starts with the keyboard layout's engine)."""
        daemon, engine = self._ime

        def engine_set():
            if daemon.poll() is not None:
                raise E2EError(f"ibus-daemon ended: {self._log_text('ibus.log')}")
            subprocess.run(["ibus", "engine", engine], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=20)
            return self._output(["ibus", "engine"]).strip() == engine

        wait_until(engine_set, f"ibus to run with the {engine} engine", 30, interval=0.3)

    def _accessible_apps(self):
        """The names of the applications on the session's accessibility bus."""
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ime_candidates.py")
        r = subprocess.run(["/usr/bin/python3", helper, "--apps"], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=30)
        return json.loads(r.stdout) if r.returncode == 0 and r.stdout else []

    def candidates(self):
        """The input method's candidate window as the accessibility bus shows it: a list of
        (label, text, (x, y, w, h)) for each shown candidate, in order; empty while none show."""
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ime_candidates.py")
        for python in ("/usr/bin/python3", sys.executable):
            r = subprocess.run([python, helper], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=30)
            if r.returncode != 3:  # 3: no pyatspi in this interpreter
                break
        if r.returncode != 0:
            raise E2EError(f"reading the candidate window failed: {r.stderr.decode(errors='replace')[-1000:]}")
        return [(c["label"], c["text"], tuple(c["box"])) for c in json.loads(r.stdout)]

    # Addons of fcitx5 that need what a test session lacks (the network, a tray, a Wayland
    # compositor, another framework's bus names) or that would take keys the tests type.
    FCITX5_OFF = ("cloudpinyin", "notificationitem", "kimpanel", "wayland", "waylandim", "ibusfrontend",
                  "fcitx4frontend", "notifications", "luaaddonloader", "clipboard", "quickphrase", "unicode",
                  "imselector", "emoji", "spell")

    def start_fcitx5(self, route="fcitx", on_the_spot=False):
        """Starts fcitx5 with its pinyin engine as a Chinese desktop runs it, on a private
        session bus, with a fresh profile in the session's config folder: one group of the
        keyboard and pinyin, pinyin active in every new input context. Programs started
        afterwards reach it through route: "fcitx" (its GTK module) or "xim" (its XIM frontend
        through the toolkit's XIM module; on_the_spot has the program draw the pre-edit, else
        fcitx5 shows it in its own window, as it does unless told). Raises unittest.SkipTest only when fcitx5 is not
        installed at all."""
        import unittest
        for tool in ("fcitx5", "dbus-daemon"):
            if not shutil.which(tool):
                raise unittest.SkipTest(f"{tool} is not installed (scripts/setup installs it)")
        self.start_session_bus()
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "fcitx5")
        for folder in (config, os.path.join(self.env["XDG_DATA_HOME"], "fcitx5")):
            shutil.rmtree(folder, ignore_errors=True)  # nothing learnt by an earlier run
        os.makedirs(os.path.join(config, "conf"), exist_ok=True)
        with open(os.path.join(config, "profile"), "w") as f:
            f.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                    "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                    "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n"
                    "[GroupOrder]\n0=Default\n")
        with open(os.path.join(config, "config"), "w") as f:
            f.write("[Behavior]\nActiveByDefault=True\nShareInputState=No\n")
        with open(os.path.join(config, "conf", "pinyin.conf"), "w") as f:
            f.write("CloudPinyinEnabled=False\n")
        with open(os.path.join(config, "conf", "xim.conf"), "w") as f:
            f.write(f"UseOnTheSpot={on_the_spot}\n")
        self._fcitx5_runs = getattr(self, "_fcitx5_runs", 0) + 1
        log = f"fcitx5-{self._fcitx5_runs}"
        daemon = self._spawn(["fcitx5", "--disable=" + ",".join(self.FCITX5_OFF)], log)
        self._fcitx5 = daemon

        def ready():
            if daemon.poll() is not None:
                raise E2EError(f"fcitx5 ended: {self._log_text(log + '.log')}")
            return "Loaded addon pinyin" in self._log_text(log + ".log") and \
                self._quiet(["fcitx5-remote"]) == 0
        wait_until(ready, "fcitx5 to load pinyin", 60, interval=0.3)
        if route == "xim":
            self.env["GTK_IM_MODULE"] = "xim"
            self.env["XMODIFIERS"] = "@im=fcitx"
        else:
            self.env["GTK_IM_MODULE"] = "fcitx"
            self.env.pop("XMODIFIERS", None)

    def stop_fcitx5(self):
        """Ends the fcitx5 that start_fcitx5 started."""
        daemon = getattr(self, "_fcitx5", None)
        if daemon is None:
            return
        self._fcitx5 = None
        daemon.terminate()
        try:
            daemon.wait(timeout=5)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()
        if daemon in self._processes:
            self._processes.remove(daemon)

    def fcitx5_candidate_window(self):
        """The shown candidate window of fcitx5 as (x, y, w, h) on the screen, or None."""
        tree = self._output(["xwininfo", "-root", "-tree"])
        for m in re.finditer(r"(0x[0-9a-f]+) \"Fcitx5 Input Window\".*?(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)",
                             tree):
            info = self._output(["xwininfo", "-id", m.group(1)])
            if "IsViewable" in info:
                w, h, x, y = (int(v) for v in m.group(2, 3, 4, 5))
                if w > 1 and h > 1:
                    return (x, y, w, h)
        return None

    def start_program(self, args, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        name = os.path.basename(args[0])
        self._started += 1
        program = Program(args, env, self.path(f"{name}-{self._started}.log"))
        self._programs.append(program)
        return program

    def stop_program(self, program):
        program.stop()
        if program in self._programs:
            self._programs.remove(program)

    def own_clipboard(self, data, target="UTF8_STRING"):
        """Makes another client (xclip) own the clipboard with these exact bytes; it serves
        them until the session ends or another client takes the clipboard."""
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"], env=self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        self._processes.append(owner)
        owner.stdin.write(data)
        owner.stdin.close()

        def served():
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", target], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
            return r.returncode == 0 and r.stdout == data

        wait_until(served, "xclip to own the clipboard", 20)
        return owner

    def browser_opened(self):
        """The addresses the recording default browser was asked to open, in order."""
        try:
            with open(self.browser_record, encoding="utf-8") as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

    def browser_environments(self):
        """The environment each launch of the recording default browser got, in order."""
        folder = self.path("browser-env")
        found = []
        for name in sorted(os.listdir(folder), key=int):
            with open(os.path.join(folder, name), "rb") as f:
                pairs = [item.decode("utf-8", "replace").partition("=") for item in f.read().split(b"\0") if item]
            found.append({k: v for k, _, v in pairs})
        return found

    # -- the display

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=20)
        if r.returncode != 0:
            raise E2EError(f"xdotool {' '.join(map(str, args))} failed: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode("utf-8", "replace")

    def windows_named(self, title):
        """X window ids whose title is exactly title (mapped or not)."""
        r = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(title) + "$"], env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20)
        found = []
        for line in r.stdout.decode().split():
            wid = int(line)
            if self.window_title(wid) == title:
                found.append(wid)
        return found

    def find_window(self, title, timeout=DEFAULT_TIMEOUT):
        """The viewable window titled exactly title."""
        def find():
            for wid in self.windows_named(title):
                if self.window_info(wid).get("Map State") == "IsViewable":
                    return wid
            return None

        return wait_until(find, f"a window titled {title!r}", timeout)

    def window_info(self, wid):
        info = {}
        for line in self._output(["xwininfo", "-id", str(wid)]).splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                info[key.strip()] = value.strip()
        return info

    def geometry(self, wid):
        """(x, y, width, height) of the window on the screen."""
        i = self.window_info(wid)
        return (int(i["Absolute upper-left X"]), int(i["Absolute upper-left Y"]), int(i["Width"]), int(i["Height"]))

    def prop(self, wid, name):
        """An X property's value as xprop prints it, or None."""
        out = self._output(["xprop", "-id", str(wid), name]).strip()
        if "not found" in out or "no such atom" in out or "=" not in out and ":" not in out:
            return None
        return out.split("=", 1)[1].strip() if "=" in out else out.split(":", 1)[1].strip()

    def window_title(self, wid):
        value = self.prop(wid, "_NET_WM_NAME")
        m = re.fullmatch(r'"(.*)"', value or "")
        return re.sub(r"\\(.)", r"\1", m.group(1)) if m else None

    def frame_of(self, wid):
        """The window manager's frame around a client window (the client itself if none)."""
        current = wid
        while True:
            out = self._output(["xwininfo", "-tree", "-id", str(current)])
            m = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?", out)
            if not m or m.group(2):
                return current
            current = int(m.group(1), 16)

    def screenshot(self, name=None):
        self._shots += 1
        name = name or f"shot-{self._shots}"
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=30).stdout
        path = self.path(f"{name}.png")
        subprocess.run(["convert", "ppm:-", path], input=data, env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        return Screenshot(path, data)

    def save_artifacts(self, folder):
        """Copies screenshots and logs to folder (for a failing run)."""
        os.makedirs(folder, exist_ok=True)
        for entry in os.listdir(self.dir):
            if entry.endswith((".png", ".log", ".txt", ".jsonl")):
                shutil.copy(self.path(entry), folder)


def sandbox_works():
    """Whether this kernel lets WebKit's sandbox (bubblewrap) make its namespaces."""
    bwrap = shutil.which("bwrap")
    if not bwrap:
        return False
    r = subprocess.run([bwrap, "--ro-bind", "/", "/", "--unshare-all", "true"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return r.returncode == 0
