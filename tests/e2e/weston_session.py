"""A harness session on native Wayland: weston's headless backend (pixman renderer, one output,
no X at all), with a private runtime folder and home. Programs started in it have no DISPLAY,
so GTK runs them on its Wayland backend. The compositor places windows itself; what is on the
output is read from weston's own screenshots (weston-screenshooter, allowed by --debug).

    with WestonSession(1440, 900) as s:
        p = s.start_program([binary, ...])
        shot = s.screenshot("name")           # e2e.Screenshot of the output
        box = find_colour_box(shot, (0, 166, 218))

weston's headless backend has no input devices: programs are driven through their own stdin
or command line. With x11=True weston runs instead as a client of a private Xvfb (its X11
backend, one window the size of its output at the X screen's origin, no window manager): the
programs still have no DISPLAY, and xdotool() moves the pointer and types on weston's window,
which weston hands on to them as Wayland input.
"""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import velbrook_e2e as e2e


def find_colour_box(shot, colour, tolerance=8, step=1):
    """(x, y, w, h) of the smallest rectangle holding every pixel of the colour, or None."""
    data, width = shot._pixels, shot.width
    xs, ys = [], []
    r0, g0, b0 = colour
    for y in range(0, shot.height, step):
        row = y * width * 3
        for x in range(0, width, step):
            i = row + x * 3
            if abs(data[i] - r0) <= tolerance and abs(data[i + 1] - g0) <= tolerance and abs(data[i + 2] - b0) <= tolerance:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


class WestonSession:
    def __init__(self, width, height, name="weston", x11=False):
        for tool in ("weston", "weston-screenshooter", "convert") + (("Xvfb", "xdotool") if x11 else ()):
            if not shutil.which(tool):
                raise unittest.SkipTest(f"{tool} is not installed (scripts/setup installs it)")
        self.size = (width, height)
        self.dir = tempfile.mkdtemp(prefix=f"velbrook-{name}-")
        self.keep = bool(os.environ.get("VELBROOK_E2E_KEEP"))
        self._programs = []
        self._weston = None
        self._xvfb = None
        self._x_env = None
        self.x11 = x11
        self._shots = 0

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def __enter__(self):
        try:
            env = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "DBUS_SESSION_BUS_ADDRESS",
                                "GTK_IM_MODULE", "XMODIFIERS", "GDK_SCALE", "GDK_DPI_SCALE")}
            for var, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                             ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
                os.makedirs(self.path(sub), mode=0o700, exist_ok=True)
                env[var] = self.path(sub)
            env["NO_AT_BRIDGE"] = "1"
            env["GTK_IM_MODULE"] = "gtk-im-context-simple"
            env["LANG"] = env.get("LANG") or "C.UTF-8"
            if not e2e.sandbox_works():
                env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
            self.env = env
            w, h = self.size
            weston_env = dict(env)
            backend = "headless-backend.so"
            if self.x11:
                weston_env["DISPLAY"] = self._start_xvfb()
                self._x_env = dict(env, DISPLAY=weston_env["DISPLAY"])
                backend = "x11-backend.so"
            log = open(self.path("weston.log"), "w")
            self._weston = subprocess.Popen(
                ["weston", f"--backend={backend}", "--use-pixman", f"--width={w}", f"--height={h}",
                 "--socket=wayland-velbrook", "--idle-time=0", "--debug"],
                env=weston_env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
            log.close()
            socket = self.path("runtime", "wayland-velbrook")
            e2e.wait_until(lambda: self._weston.poll() is None and os.path.exists(socket) or self._failed(),
                           "weston's socket", 20)
            env["WAYLAND_DISPLAY"] = "wayland-velbrook"
            # The desktop shell's panel is up once a screenshot shows it.
            e2e.wait_until(lambda: self.screenshot("desktop"), "weston's first screenshot", 20)
            if self.x11:
                self._enter_pointer()
        except BaseException:
            self.close()
            raise
        return self

    def _enter_pointer(self):
        """Weston's X11 backend moves its pointer by the difference between two X motion events,
        counted from where the X pointer last entered its window. A pointer that was already inside
        when the window mapped never entered, and weston's pointer sits at the output's corner while
        the X pointer is elsewhere. The X screen has a margin beyond weston's window: leaving into it
        and coming back gives weston the true position."""
        w, h = self.size
        self.xdotool("mousemove", w + self.X_MARGIN // 2, h + self.X_MARGIN // 2)
        time.sleep(0.1)
        self.xdotool("mousemove", w // 2, h // 2)
        time.sleep(0.1)

    X_MARGIN = 16

    def _start_xvfb(self):
        w, h = self.size
        w, h = w + self.X_MARGIN, h + self.X_MARGIN
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{w}x{h}x24",
                                       "-nolisten", "tcp", "-noreset"], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_fd,),
                                      start_new_session=True)
        os.close(write_fd)
        with os.fdopen(read_fd, "rb") as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise e2e.E2EError("Xvfb did not start")
        return ":" + number.decode()

    def xdotool(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], env=self._x_env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=20)
        if r.returncode != 0:
            raise e2e.E2EError(f"xdotool {' '.join(map(str, args))} failed: {r.stderr.decode(errors='replace')}")

    def _failed(self):
        if self._weston.poll() is not None:
            with open(self.path("weston.log"), encoding="utf-8", errors="replace") as f:
                raise e2e.E2EError("weston ended: " + f.read()[-2000:])
        return False

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for program in reversed(self._programs):
            try:
                program.stop()
            except Exception:
                pass
        self._programs = []
        for server in (self._weston, self._xvfb):
            if server and server.poll() is None:
                server.terminate()
                try:
                    server.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    server.kill()
                    server.wait()
        if self.keep:
            print(f"weston session kept in {self.dir}")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def start_program(self, args):
        program = e2e.Program(args, dict(self.env), self.path(f"{os.path.basename(args[0])}-{len(self._programs)}.log"))
        self._programs.append(program)
        return program

    def stop_program(self, program):
        program.stop()
        if program in self._programs:
            self._programs.remove(program)

    def screenshot(self, name=None):
        """The output as weston shows it, or None when weston gave no picture."""
        self._shots += 1
        name = name or f"shot-{self._shots}"
        folder = self.path(f"shot-{self._shots}")
        os.makedirs(folder)
        r = subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=20)
        taken = glob.glob(os.path.join(folder, "*.png"))
        if r.returncode != 0 or not taken:
            return None
        path = self.path(f"{name}.png")
        shutil.move(taken[0], path)
        os.rmdir(folder)
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=30).stdout
        return e2e.Screenshot(path, data)

    def save_artifacts(self, folder):
        os.makedirs(folder, exist_ok=True)
        for entry in os.listdir(self.dir):
            if entry.endswith((".png", ".log")):
                shutil.copy(self.path(entry), folder)
