"""End to end: a blind user's run with the real screen reader. Orca runs on a private session
bus and accessibility bus; its speech goes through speech-dispatcher into a file
(screen_reader.py). Keyboard only: start, type, where-am-I, Tab through every control, the
empty-name message box and back, a lookup, Tab to the new-lookup button, a new lookup. The same
steps run first on the toolkit's own widgets (gtk_widgets_demo.py), to prove the harness hears
what a screen reader user hears there; then on the program. The program runs in a Chinese
desktop's locale (its message box's button reads 确定), Orca in English (its role names).

Run by CTest (label e2e) with VELBROOK_APP naming a build whose site is
http://127.0.0.1:VELBROOK_SITE_PORT.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import screen_reader  # noqa: E402
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, TITLE, AppTestCase  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_PYTHON = "/usr/bin/python3"
CHINESE = {"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"}

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>信誉查询</title></head>
<body style="margin:0;font:16px sans-serif">
<h1 style="background:#ff00ff;color:#fff;margin:0;padding:8px">卖家的信誉</h1>
""" + "".join(f'<p style="margin:0;height:40px;background:{"#fff" if i % 2 else "#00f"}">第 {i} 行</p>'
              for i in range(120)) + """
<script>fetch('/report', {method: 'POST', body: JSON.stringify({path: location.pathname, hash: location.hash})});
</script></body></html>"""


def chinese_locale():
    r = subprocess.run(["locale", "-a"], capture_output=True, text=True)
    return "zh_cn.utf8" in r.stdout.lower().split()


class ScreenReaderEndToEnd(AppTestCase):
    session_name = "orca"

    @classmethod
    def setUpClass(cls):
        if not screen_reader.available():
            raise unittest.SkipTest("orca or speech-dispatcher is not installed")
        if subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi, gi"], capture_output=True).returncode != 0:
            raise unittest.SkipTest("python3-pyatspi is not installed")
        if not chinese_locale():
            raise unittest.SkipTest("the zh_CN.UTF-8 locale is missing (scripts/setup makes it)")
        super().setUpClass()

    @classmethod
    def prepare_session(cls):
        cls.session.start_session_bus()
        cls.session.env.pop("NO_AT_BRIDGE", None)
        cls.session.env["LANG"] = "C.UTF-8"
        cls.reader = screen_reader.ScreenReader(cls.session)
        cls.reader.start()
        cls.reader.quiet()

    # -- steps

    def press(self, *keys, settle=0.8):
        """Keys pressed; the mark before them (what is said since belongs to them)."""
        mark = self.reader.mark()
        self.key(*keys)
        self.reader.quiet(settle)
        return mark

    def hear(self, words, since, timeout=15):
        return self.reader.wait_for(words, since, timeout)

    def compact_steps(self, link_name):
        """Type, where-am-I, Tab through every control, the message box and back."""
        s, r = self.session, self.reader
        mark = r.mark()
        s.xdotool("type", "--delay", "120", "abc")
        r.quiet()
        # Where am I (the keypad's Enter): the box and the text typed into it.
        mark = self.press("KP_Enter")
        self.hear(("旺旺名称", "text"), mark)
        self.hear("abc", mark)
        # Tab through every control, each by name and role, and back into the box.
        mark = self.press("Tab")
        self.hear(("查询", "push button"), mark)
        if link_name:
            mark = self.press("Tab")
            self.hear((link_name, "link"), mark)
        mark = self.press("Tab")
        self.hear("Velbrook", mark)
        mark = self.press("Tab")
        self.hear(("关闭", "push button"), mark)
        mark = self.press("Tab")
        self.hear(("旺旺名称", "text"), mark)
        self.hear(("abc", "selected"), mark)
        # Empty, Enter: the message box, its message and its button in the desktop's language;
        # closed, the name box again.
        self.press("BackSpace")
        mark = self.press("Return", settle=1.2)
        self.hear("请先输入要查询的旺旺名", mark)
        self.hear(("确定", "push button"), mark)
        mark = self.press("Return", settle=1.2)
        self.hear(("旺旺名称", "text"), mark)
        self.assertNotIn("panel", r.text(mark))

    # -- the runs

    def test_a_plain_toolkit_widgets(self):
        mark = self.reader.mark()
        program = self.session.start_program([SYSTEM_PYTHON, os.path.join(HERE, "gtk_widgets_demo.py")], CHINESE)
        self.session.find_window(TITLE)
        self.hear(("旺旺名称", "text"), mark, timeout=30)
        self.reader.quiet()
        self.compact_steps(link_name=None)
        program.stop()
        self.reader.quiet()

    def test_b_the_program(self):
        s, r = self.session, self.reader
        self.site.pages["/g/x/"] = PAGE
        # Start: the name box is announced, never the drawing surface that hosts it.
        mark = r.mark()
        program = s.start_program([APP], CHINESE)
        self.wid = s.find_window(TITLE)
        self.hear(("旺旺名称", "text"), mark, timeout=30)
        r.quiet()
        self.assertNotIn("panel", r.text(mark))
        self.compact_steps(link_name=f"127.0.0.1:{PORT}")

        # A lookup: the keyboard goes into the page (Page Down scrolls it); the covered name box
        # says nothing more.
        self.key("ctrl+a")
        s.xdotool("type", "--delay", "60", "xiaowang")
        r.quiet()
        seen = len(self.site.reports)
        mark = self.press("Return")
        e2e.wait_until(lambda: len(self.site.reports) > seen, "the lookup page", 40)
        self.wait_geometry(lambda g: g[2] > 381, "the browser window")
        time.sleep(1.5)
        x, y, w, h = self.geometry()
        strip = [(x + w // 2, y + 60 + i * 7) for i in range(60)]
        before = [self.shot("page-top").pixel(px, py) for px, py in strip]
        self.press("Page_Down")
        time.sleep(0.5)
        after = [self.shot("page-down").pixel(px, py) for px, py in strip]
        self.assertNotEqual(before, after, "Page Down did not scroll the page")
        self.assertNotIn("旺旺名称", r.text(mark))

        # Tab leaves the page for the new-lookup button, then the window's buttons, each named.
        mark = r.mark()
        for _ in range(3):
            self.press("Tab")
            if "新查询" in r.text(mark):
                break
        self.hear(("新查询", "push button"), mark)
        for name in ("最小化", "还原", "关闭"):
            mark = self.press("Tab")
            self.hear((name, "push button"), mark)

        # A new lookup: the name box with its name selected.
        mark = self.press("ctrl+l", settle=1.2)
        self.hear(("旺旺名称", "text"), mark)
        self.hear(("xiaowang", "selected"), mark)
        program.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
