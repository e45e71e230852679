"""A harness session on a real X server with several monitors: Xorg with the dummy video
driver, whose RandR outputs (DUMMY0, DUMMY1, ...) the toolkit sees as monitors (Xvfb gives it
one, and monitors made with `xrandr --setmonitor` have no output, so the toolkit skips them).

    with DummyXorgSession([(1440, 900, 0, 0), (1920, 1080, 1440, 0)], primary=1) as s:
        s.set_monitors(...)                   # rearrange, unplug (fewer), change resolution

Everything else is velbrook_e2e.Session (openbox, a private home, screenshots, xdotool). Xorg
is started with a configuration of its own in the session folder; it needs root (the CI runs
as root) and the packages xserver-xorg-core, xserver-xorg-video-dummy and x11-xserver-utils
(scripts/setup installs them).
"""

import os
import shutil
import subprocess
import unittest

import velbrook_e2e as e2e

XORG = "/usr/lib/xorg/Xorg"
DUMMY_DRIVER = "/usr/lib/xorg/modules/drivers/dummy_drv.so"

# CVT timings of the modes the tests use.
MODELINES = {
    (1440, 900): "106.50 1440 1528 1672 1904 900 903 909 934 -hsync +vsync",
    (1920, 1080): "173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync",
    (1280, 1024): "109.00 1280 1368 1496 1712 1024 1027 1034 1063 -hsync +vsync",
    (1024, 768): "63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync",
}

CONFIG = """Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 262144
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
{modelines}
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 8192 4096
  EndSubSection
EndSection
"""


def mode_name(w, h):
    return f"{w}x{h}"


def skip_reason():
    """Why Xorg with the dummy driver cannot run here, or None."""
    if os.geteuid() != 0:
        return "Xorg with the dummy driver needs root"
    for path in (XORG, DUMMY_DRIVER):
        if not os.path.exists(path):
            return f"{path} is missing (scripts/setup installs it)"
    if not shutil.which("xrandr"):
        return "xrandr is missing (scripts/setup installs x11-xserver-utils)"
    return None


class DummyXorgSession(e2e.Session):
    """monitors: (width, height, x, y) per output; primary: the index of the primary one."""

    def __init__(self, monitors, primary=0, name="monitors"):
        reason = skip_reason()
        if reason:
            raise unittest.SkipTest(reason)
        right = max(x + w for w, h, x, y in monitors)
        bottom = max(y + h for w, h, x, y in monitors)
        super().__init__(screen=f"{right}x{bottom}", name=name)
        self.monitors = list(monitors)
        self.primary = primary

    def _start_display(self):
        conf_dir = self.path("xorg.conf.d")
        os.makedirs(conf_dir, exist_ok=True)
        modelines = "\n".join(f'  Modeline "{mode_name(*size)}" {line}' for size, line in MODELINES.items())
        with open(self.path("xorg.conf"), "w", encoding="utf-8") as f:
            f.write(CONFIG.format(modelines=modelines))
        read_fd, write_fd = os.pipe()
        log = open(self.path("xorg.out.log"), "w")
        xorg = subprocess.Popen([XORG, "-displayfd", str(write_fd), "-config", self.path("xorg.conf"),
                                 "-configdir", conf_dir, "-noreset", "-nolisten", "tcp", "-logfile",
                                 self.path("xorg.log")],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                pass_fds=(write_fd,), start_new_session=True)
        log.close()
        os.close(write_fd)
        self._processes.append(xorg)
        with os.fdopen(read_fd, "rb") as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            raise e2e.E2EError(f"Xorg did not start: {self._log_text('xorg.log')}")
        self.display = ":" + number.decode()
        self.env["DISPLAY"] = self.display
        e2e.wait_until(lambda: self._quiet(["xprop", "-root"]) == 0, "the X server to answer", 20)
        self.set_monitors(self.monitors, self.primary)
        openbox = self._spawn(["openbox", "--config-file", self._openbox_config()], "openbox")

        def window_manager_up():
            if openbox.poll() is not None:
                raise e2e.E2EError(f"openbox ended: {self._log_text('openbox.log')}")
            return "window id" in self._output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])

        e2e.wait_until(window_manager_up, "the window manager", 20)

    def xrandr(self, *args):
        r = subprocess.run(["xrandr", *map(str, args)], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=20)
        if r.returncode != 0:
            raise e2e.E2EError(f"xrandr {' '.join(map(str, args))} failed: {r.stderr.decode(errors='replace')}")
        return r.stdout.decode("utf-8", "replace")

    def set_monitors(self, monitors, primary=0):
        """Gives output i the mode and place of monitors[i] and turns the other outputs off;
        output `primary` becomes the primary one."""
        listing = self.xrandr()
        for i, (w, h, x, y) in enumerate(monitors):
            output = f"DUMMY{i}"
            if f"{mode_name(w, h)}" not in self._modes_of(listing, output):
                self.xrandr("--addmode", output, mode_name(w, h))
        args = []
        right = max(x + w for w, h, x, y in monitors)
        bottom = max(y + h for w, h, x, y in monitors)
        for i, (w, h, x, y) in enumerate(monitors):
            args += ["--output", f"DUMMY{i}", "--mode", mode_name(w, h), "--pos", f"{x}x{y}"]
            if i == primary:
                args.append("--primary")
        for i in range(len(monitors), len(self.monitors)):
            args += ["--output", f"DUMMY{i}", "--off"]
        # Shrinking the screen first would fail while an output still lies outside it.
        self.xrandr(*args)
        self.xrandr("--fb", f"{right}x{bottom}")
        # Clients read the server's last known outputs without probing them: a query that
        # probes makes the new ones known (and announced) before the next client starts.
        self.xrandr("--query")
        self.monitors, self.primary = list(monitors), primary
        self.screen = (right, bottom)

    @staticmethod
    def _modes_of(listing, output):
        modes, inside = [], False
        for line in listing.splitlines():
            if line and not line[0].isspace():
                inside = line.split()[0] == output
            elif inside:
                modes.append(line.split()[0])
        return modes

    def listed_monitors(self):
        """The RandR monitors as (width, height, x, y, primary)."""
        found = []
        for line in self.xrandr("--listmonitors").splitlines()[1:]:
            parts = line.split()
            # " 0: +*DUMMY0 1440/381x900/238+0+0  DUMMY0"
            geometry = parts[2]
            w, rest = geometry.split("/", 1)
            h = rest.split("x", 1)[1].split("/", 1)[0]
            x, y = geometry.split("+")[1:3]
            found.append((int(w), int(h), int(x), int(y), "*" in parts[1]))
        return found
