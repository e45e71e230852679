"""A harness session on GNOME's compositor: mutter as a headless Wayland display server with one
virtual monitor, and its XWayland for X clients (the program prefers X11, so it runs there, as
it does in a GNOME session). A private session bus is started first (mutter needs one).

    with MutterSession("1440x900") as s:      # then as velbrook_e2e.Session: find_window,
        ...                                   # geometry, xdotool (XTEST into XWayland)

XWayland's display and its authority file are read from what mutter writes at start-up.
"""

import glob
import os
import re
import shutil
import subprocess
import unittest

import velbrook_e2e as e2e


class MutterSession(e2e.Session):
    def __init__(self, screen="1440x900", name="mutter"):
        for tool in ("mutter", "Xwayland", "dbus-daemon", "xdotool"):
            if not shutil.which(tool):
                raise unittest.SkipTest(f"{tool} is not installed (scripts/setup installs it)")
        super().__init__(screen=screen, name=name)

    def _start_display(self):
        self.start_session_bus()
        w, h = self.screen
        mutter = self._spawn(["mutter", "--headless", "--wayland", "--virtual-monitor", f"{w}x{h}",
                              "--wayland-display=wayland-velbrook"], "mutter")

        def xwayland_display():
            if mutter.poll() is not None:
                raise e2e.E2EError(f"mutter ended: {self._log_text('mutter.log')}")
            m = re.search(r"Using public X11 display (:\d+)", self._log_text("mutter.log"))
            return m.group(1) if m else None

        display = e2e.wait_until(xwayland_display, "mutter's XWayland display", 30)
        runtime = self.env["XDG_RUNTIME_DIR"]
        authority = e2e.wait_until(lambda: glob.glob(os.path.join(runtime, ".mutter-Xwaylandauth*")),
                                   "XWayland's authority file", 20)[0]
        self.display = display
        self.env.update(DISPLAY=display, XAUTHORITY=authority, WAYLAND_DISPLAY="wayland-velbrook")
        e2e.wait_until(lambda: "window id" in self._output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                       "mutter to manage XWayland's windows", 30)
