"""The installed program: what `cmake --install` puts where, the desktop entry, software-centre
entry and manual page validated as the desktop's tools read them, then the installed program,
moved to another place, started from its desktop entry on a virtual display: it finds its web
module and icon beside itself (never in the build tree) and completes a lookup against the
loopback site.

VELBROOK_BUILD names the build tree (configured with the default install prefix);
VELBROOK_SITE_PORT the loopback site's port of the end-to-end build, which the component
velbrook_e2e installs in place of the program.
"""

import configparser
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402

BUILD = os.environ.get("VELBROOK_BUILD", "")
PORT = int(os.environ.get("VELBROOK_SITE_PORT", "0"))
PREFIX = os.environ.get("VELBROOK_PREFIX", "/usr/local")
LIBDIR = os.environ.get("VELBROOK_LIBDIR", "lib")
APP_ID = "com.velbrook.Velbrook"
TITLE = "Velbrook 增强版"
SIZES = (16, 24, 32, 48, 64, 128, 256)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120, **kw)


def install(destdir, component=None):
    env = dict(os.environ, DESTDIR=destdir)
    args = ["cmake", "--install", BUILD] + (["--component", component] if component else [])
    r = run(args, env=env)
    if r.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed:\n{r.stdout.decode(errors='replace')}")


def stop(pid):
    """Ends a program the test did not start itself (the launcher's child), and what it started."""
    children = subprocess.run(["pgrep", "-P", str(pid)], stdout=subprocess.PIPE).stdout.split()
    for p in [pid, *map(int, children)]:
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("VELBROOK_BUILD does not name the build tree")
        cls.tmp = tempfile.mkdtemp(prefix="velbrook-install-")
        cls.stage = os.path.join(cls.tmp, "stage")
        install(cls.stage)
        cls.root = cls.stage + PREFIX

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def test_the_installed_files(self):
        expected = {
            "bin/velbrook",
            f"{LIBDIR}/velbrook/velbrook_webview.so",
            f"share/applications/{APP_ID}.desktop",
            f"share/metainfo/{APP_ID}.metainfo.xml",
            f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
            "share/man/man1/velbrook.1.gz",
            "share/doc/velbrook/copyright",
            "share/doc/velbrook/changelog.gz",
            f"share/dbus-1/services/{APP_ID}.service",
            f"share/gnome-shell/search-providers/{APP_ID}.search-provider.ini",
            f"share/krunner/dbusplugins/{APP_ID}.desktop",
        } | {f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in SIZES}
        found = set()
        for folder, _, files in os.walk(self.stage):
            for f in files:
                found.add(os.path.relpath(os.path.join(folder, f), self.root))
        self.assertEqual(found, expected, "exactly these, nothing else of the build tree")
        self.assertTrue(os.access(self.path("bin/velbrook"), os.X_OK))
        self.assertFalse(os.stat(self.path(f"{LIBDIR}/velbrook/velbrook_webview.so")).st_mode & 0o111,
                         "the module is not a program")

    def test_the_desktop_reads_the_entries(self):
        r = run(["desktop-file-validate", self.path(f"share/applications/{APP_ID}.desktop")])
        self.assertEqual((r.returncode, r.stdout.decode()), (0, ""))
        r = run(["appstreamcli", "validate", "--no-net", "--explain",
                 self.path(f"share/metainfo/{APP_ID}.metainfo.xml")])
        self.assertEqual(r.returncode, 0, r.stdout.decode())
        with open(self.path(f"share/applications/{APP_ID}.desktop"), encoding="utf-8") as f:
            entry = f.read()
        for line in (f"Icon={APP_ID}", f"StartupWMClass={APP_ID}", "Exec=velbrook", "Categories=Network;"):
            self.assertIn(line + "\n", entry)
        self.assertIn("Name[zh_CN]=", entry)

    def test_the_desktop_search_finds_the_program_on_the_bus(self):
        def read(path):
            parser = configparser.ConfigParser(interpolation=None)
            parser.optionxform = str
            with open(self.path(path), encoding="utf-8") as f:
                parser.read_file(f)
            return parser
        service = read(f"share/dbus-1/services/{APP_ID}.service")["D-BUS Service"]
        self.assertEqual(service["Name"], APP_ID)
        self.assertEqual(service["Exec"], f"{PREFIX}/bin/velbrook --gapplication-service")
        provider = read(f"share/gnome-shell/search-providers/{APP_ID}.search-provider.ini")["Shell Search Provider"]
        self.assertEqual((provider["BusName"], provider["Version"]), (APP_ID, "2"))
        self.assertEqual(provider["ObjectPath"], "/" + APP_ID.replace(".", "/") + "/SearchProvider")
        self.assertTrue(os.path.exists(self.path("share/applications", provider["DesktopId"])))
        runner = read(f"share/krunner/dbusplugins/{APP_ID}.desktop")["Desktop Entry"]
        self.assertEqual((runner["X-Plasma-API"], runner["X-Plasma-DBusRunner-Service"]), ("DBus", APP_ID))
        self.assertEqual(runner["X-Plasma-DBusRunner-Path"], "/" + APP_ID.replace(".", "/") + "/KRunner")

    def test_the_manual_page(self):
        r = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", self.path("share/man/man1/velbrook.1.gz")],
                env=dict(os.environ, MANWIDTH="80"))
        # Without its overstrike (bold and underline as the terminal shows them).
        text = re.sub(".\x08", "", r.stdout.decode(errors="replace"))
        self.assertEqual(r.returncode, 0, text)
        self.assertNotIn("warning", text)
        for word in ("--help", "--version", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"):
            self.assertIn(word, text.replace("\u2010", "-"))

    def test_the_icons_are_the_sizes_they_say(self):
        for n in SIZES:
            with open(self.path(f"share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png"), "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual((int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")), (n, n))
        with open(self.path(f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"), encoding="utf-8") as f:
            self.assertIn("<svg", f.read(400))

    def test_the_moved_install_looks_up(self):
        # The end-to-end build (loopback site) in place of the program, then the whole tree moved:
        # nothing may point back into the build tree or to the first place.
        tree = os.path.join(self.tmp, "e2e-stage")
        install(tree)
        # cmake --install skips a file whose copy is as new as its source: the program, linked
        # after the end-to-end build, would stay in place.
        os.remove(os.path.join(tree + PREFIX, "bin", "velbrook"))
        install(tree, "velbrook_e2e")
        moved = os.path.join(self.tmp, "moved")
        shutil.move(tree + PREFIX, moved)
        shutil.rmtree(tree)
        with e2e.Session(name="installed") as s:
            site = s.start_site(PORT)
            # Started from its desktop entry, as the applications menu does, with the moved
            # install's bin in the search path.
            env = dict(s.env, PATH=os.path.join(moved, "bin") + os.pathsep + os.environ["PATH"])
            # Its output goes to a file: the launched program keeps it open.
            with open(s.path("launch.log"), "w") as log:
                r = subprocess.run(["gio", "launch", os.path.join(moved, "share", "applications", APP_ID + ".desktop")],
                                   env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log, timeout=60)
            self.assertEqual(r.returncode, 0, s._log_text("launch.log"))
            wid = s.find_window(TITLE, timeout=30)
            pid = int(s.xdotool("getwindowpid", wid))
            # The launcher's child is not the session's: the test stops it.
            try:
                self.assertEqual(os.readlink(f"/proc/{pid}/exe"), os.path.join(moved, "bin", "velbrook"))
                s.xdotool("windowactivate", "--sync", wid)
                s.xdotool("type", "--delay", "60", " installed 卖家 ")
                time.sleep(0.5)
                s.xdotool("key", "Return")
                report = e2e.wait_until(lambda: site.reports[-1] if site.reports else None, "the page's report", 40)
                self.assertEqual(report["fragment"], "username=installed 卖家")
                modules = set()
                with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as f:
                    for line in f:
                        if "velbrook_webview" in line:
                            modules.add(line.split(None, 5)[-1].strip())
                self.assertEqual(modules, {os.path.join(moved, LIBDIR, "velbrook", "velbrook_webview.so")})
                # The window goes by the application id, with the icon found beside the install.
                self.assertIn(f'"{APP_ID}"', s.prop(wid, "WM_CLASS") or "")
                icon = s.prop(wid, "_NET_WM_ICON")
                self.assertTrue(icon and len(icon) > 100, "the window carries its icon")
            finally:
                stop(pid)


if __name__ == "__main__":
    unittest.main(verbosity=2)
