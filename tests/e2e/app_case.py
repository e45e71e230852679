"""The common ground of the end-to-end tests of the real program (tests/e2e-app).

CTest runs each of them with
    VELBROOK_APP            a build of the program whose site is http://127.0.0.1:VELBROOK_SITE_PORT
    VELBROOK_SITE_PORT      the loopback port the test's lookup site listens on
    VELBROOK_E2E_ARTIFACTS  where screenshots (and the session's logs) are kept

AppTestCase gives each test class one harness session on its own virtual display, with the
loopback lookup site on that port, and the helpers a test drives the window with:

    class SomeEndToEnd(AppTestCase):
        session_name = "some"                 # the session folder's prefix
        def test_a_user_run(self):
            self.program = self.session.start_program([APP])
            self.wid = self.session.find_window(TITLE)
            self.wait_geometry(lambda g: g[2:] == (381, 179), "the compact window")
            self.shot("compact-mode")

A class changes what differs through its attributes and the prepare_session / start_site hooks.
"""

import os
import shutil
import time
import unittest

import velbrook_e2e as e2e

APP = os.environ.get("VELBROOK_APP", "")
PORT = int(os.environ.get("VELBROOK_SITE_PORT", "0"))
ARTIFACTS = os.environ.get("VELBROOK_E2E_ARTIFACTS", "")
TITLE = "Velbrook 增强版"
SCREEN = (1280, 1024)


class AppTestCase(unittest.TestCase):
    """One session for the class: set up before its first test, closed after its last."""

    session_name = None           # the session folder's prefix; the class's name when None
    screen = "%dx%d" % SCREEN     # the virtual display's size
    save_session = True           # copy the session's screenshots and logs to ARTIFACTS at the end
    geometry_timeout = e2e.DEFAULT_TIMEOUT  # how long wait_geometry waits unless told
    pointer_settle = 0.0          # pause between the pointer's arrival and a button press
    drag_hold = 0.2               # pause at a drag's end before the button goes up

    # -- the session

    @classmethod
    def setUpClass(cls):
        if not APP or not os.path.exists(APP):
            raise unittest.SkipTest("VELBROOK_APP does not name the program")
        cls.session = e2e.Session(screen=cls.screen, name=cls.session_name or cls.__name__).__enter__()
        # Class clean-ups run also when the set-up fails halfway, after tearDownClass otherwise.
        cls.addClassCleanup(cls.session.close)
        cls.prepare_session()
        cls.site = cls.start_site()

    @classmethod
    def prepare_session(cls):
        """What the class adds to the session before its site starts (a bus, folders, servers)."""

    @classmethod
    def start_site(cls):
        """The site the program looks names up on: the harness's lookup site on PORT. A class
        that serves its own returns it (and registers its close with addClassCleanup), or None."""
        return cls.session.start_site(PORT)

    @classmethod
    def make_downloads_folder(cls):
        """$HOME/Downloads, made the desktop's download folder (user-dirs.dirs); returns it."""
        env = cls.session.env
        downloads = os.path.join(env["HOME"], "Downloads")
        os.makedirs(downloads, exist_ok=True)
        os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        return downloads

    @classmethod
    def tearDownClass(cls):
        if cls.save_session and ARTIFACTS:
            cls.session.save_artifacts(ARTIFACTS)

    # -- screenshots

    def keep(self, shot, name):
        """Copies a screenshot to ARTIFACTS as name.png; returns it."""
        if ARTIFACTS:
            os.makedirs(ARTIFACTS, exist_ok=True)
            shutil.copy(shot.path, os.path.join(ARTIFACTS, name + ".png"))
        return shot

    def shot(self, name):
        """A screenshot of the whole screen, kept under its name."""
        return self.keep(self.session.screenshot(name), name)

    # -- keys and pointer

    def key(self, *keys):
        self.session.xdotool("key", "--clearmodifiers", *keys)

    def move(self, x, y):
        self.session.xdotool("mousemove", "--sync", x, y)
        if self.pointer_settle:
            time.sleep(self.pointer_settle)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.session.xdotool("click", button)

    def drag(self, x, y, dx, dy):
        """Presses at (x, y), moves by (dx, dy) in five steps and releases."""
        s = self.session
        self.move(x, y)
        s.xdotool("mousedown", 1)
        for i in range(1, 6):
            time.sleep(0.05)
            s.xdotool("mousemove", x + dx * i // 5, y + dy * i // 5)
        time.sleep(self.drag_hold)
        s.xdotool("mouseup", 1)

    # -- the window (self.wid unless another is named)

    def geometry(self, wid=None):
        return self.session.geometry(self.wid if wid is None else wid)

    def wait_geometry(self, predicate, what, timeout=None, wid=None):
        """Waits until predicate((x, y, width, height)) holds; returns that geometry."""
        return e2e.wait_until(lambda: (lambda g: g if predicate(g) else None)(self.geometry(wid)), what,
                              self.geometry_timeout if timeout is None else timeout)

    def maximized(self, wid=None):
        state = self.session.prop(self.wid if wid is None else wid, "_NET_WM_STATE")
        return "_NET_WM_STATE_MAXIMIZED_VERT" in (state or "")

    # -- a lookup

    def look_up(self, name=None, timeout=30):
        """Enter in the name box (after typing name over the whole text); the page's report.
        In browser mode the keyboard is in the page: Ctrl+L brings the box back first, the last
        name selected (in compact mode it does nothing)."""
        s = self.session
        self.key("ctrl+l")
        time.sleep(0.3)
        if name is not None:
            self.key("ctrl+a")
            s.xdotool("type", "--delay", "60", name)
            time.sleep(0.3)
        seen = len(self.site.reports)
        self.key("Return")
        return e2e.wait_until(lambda: self.site.reports[-1] if len(self.site.reports) > seen else None,
                              f"the page to report the lookup of {name!r}", timeout)
