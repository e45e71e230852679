"""End to end: the real program with the accessibility bus, as a screen reader user and a keyboard
user meet it. A private D-Bus session starts the accessibility bus on demand (at-spi2-core); an
assistive tool (atspi_probe.py, python3-pyatspi) lists the tree, types a name through
EditableText and presses the query button through its Action; the loopback lookup site reports
what was looked up. A second run reaches the close button with Tab and presses it with Space.

Run by CTest (label e2e) with VELBROOK_APP naming a build whose site is
http://127.0.0.1:VELBROOK_SITE_PORT. Screenshots of the focus marks go to VELBROOK_E2E_ARTIFACTS.
"""

import json
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, PORT, TITLE, AppTestCase  # noqa: E402

SITE_HOST = f"127.0.0.1:{PORT}"
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_probe.py")
# pyatspi comes with the system's python.
SYSTEM_PYTHON = "/usr/bin/python3"
FOCUS_COLOUR = (78, 159, 209)  # the skin's border blue, between white dots


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def flatten(node, out=None):
    out = [] if out is None else out
    out.append(node)
    for child in node["children"]:
        flatten(child, out)
    return out


class AccessibilityEndToEnd(AppTestCase):
    session_name = "a11y"

    @classmethod
    def setUpClass(cls):
        if subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"], capture_output=True).returncode != 0:
            raise unittest.SkipTest("python3-pyatspi is not installed")
        super().setUpClass()

    @classmethod
    def prepare_session(cls):
        cls.session.start_session_bus()
        # The harness keeps the toolkit's accessibility bridge off; here it is the point.
        cls.session.env.pop("NO_AT_BRIDGE", None)

    def probe(self, *args):
        r = subprocess.run([SYSTEM_PYTHON, PROBE, os.path.basename(APP), *args], env=self.session.env,
                           capture_output=True, text=True, timeout=90)
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        return json.loads(r.stdout)

    def controls(self):
        """(role, name) of each object under the drawing area's panel, the web view's own tree left out."""
        tree = self.probe("tree")
        for node in flatten(tree):
            if any(c["role"] == "text" or c["name"] == "关闭" for c in node["children"]):
                return [(c["role"], c["name"]) for c in node["children"]], tree, node
        self.fail("no panel holds the window's controls: " + json.dumps(tree, ensure_ascii=False)[:2000])

    def test_a_screen_reader_run(self):
        s = self.session
        program = s.start_program([APP])
        wid = s.find_window(TITLE)
        e2e.wait_until(lambda: s.geometry(wid)[2:] == (381, 179), "the compact window")

        # The tree: the frame named by the caption, each control by role and name.
        rows, tree, panel = self.controls()
        frame = tree["children"][0]
        self.assertEqual((frame["role"], frame["name"]), ("frame", TITLE))
        self.assertEqual(rows, [("push button", "查询"), ("push button", "关闭"), ("label", TITLE),
                                ("link", "Velbrook"), ("link", SITE_HOST), ("text", "旺旺名称")])
        by_name = {c["name"]: c for c in panel["children"]}
        self.assertEqual(by_name["查询"]["actions"], ["click"])
        # One focused object: the name box; the surface that draws the controls never is.
        self.assertIn("focused", by_name["旺旺名称"]["states"])
        self.assertFalse({"focused", "focusable"} & set(panel["states"]), panel["states"])
        self.assertEqual([n["name"] for n in flatten(tree) if "focused" in n["states"]], ["旺旺名称"])
        self.assertIn("editable", by_name["旺旺名称"]["states"])
        # The tip is not the text.
        self.assertEqual(self.probe("text", "旺旺名称"), {"text": "", "caret": 0, "count": 0})

        # Requests that do not fit fail and change nothing.
        # (The bridge answers every EditableText call with true: the text shows what happened.)
        bad = self.probe("bad", "旺旺名称")
        for edit in ("insert_past_end", "delete_backwards"):
            bad.pop(edit)
        self.assertEqual(bad, {"text_negative": "", "text_past_end": "", "caret_negative": False,
                               "caret_past_end": False, "selection_past_end": False, "action_none": False,
                               "unchanged": True})

        # A name typed through EditableText.
        self.assertTrue(self.probe("insert", "旺旺名称", "卖家", "0")["ok"])
        self.assertTrue(self.probe("insert", "旺旺名称", "小王", "2")["ok"])
        self.assertEqual(self.probe("text", "旺旺名称"), {"text": "卖家小王", "caret": 4, "count": 4})

        # The focus marks: Tab to the query button, then to the link.
        # (With the bridge on, a key may wait for the bridge's own round trip: wait for the state.)
        self.key("Tab")

        def query_focused():
            _, _, panel = self.controls()
            return "focused" in {c["name"]: c for c in panel["children"]}["查询"]["states"]

        e2e.wait_until(query_focused, "the query button to take the focus", 20)
        time.sleep(0.5)
        x, y, _, _ = s.geometry(wid)
        marked = self.shot("focus-mark-query")
        row = [marked.pixel(x + 257 + i, y + 83) for i in range(40)]
        self.assertGreater(sum(1 for p in row if near(p, FOCUS_COLOUR)), 12, row)
        self.assertGreater(sum(1 for p in row if p == (255, 255, 255)), 12, row)
        self.key("Tab")
        time.sleep(0.5)
        self.shot("focus-mark-link")

        # The query button's action looks the name up, however often it comes.
        self.assertTrue(self.probe("action", "查询", "5")["ok"])
        report = e2e.wait_until(lambda: self.site.reports[-1] if self.site.reports else None,
                                "the lookup page to report its fragment", 40)
        self.assertEqual(report["fragment"], "username=卖家小王")

        # Browser mode: the covered name box and query button leave the tree, the window buttons
        # come; the web view's own tree is the overlay's child.
        def browser_rows():
            rows, tree, _ = self.controls()
            return (rows, tree) if ("push button", "最小化") in rows else None

        rows, tree = e2e.wait_until(browser_rows, "the browser mode's tree", 30)
        self.assertEqual(rows, [("push button", "最小化"), ("push button", "关闭"), ("label", TITLE),
                                ("push button", "还原"), ("push button", "新查询"), ("link", "Velbrook"),
                                ("link", SITE_HOST)])
        self.assertTrue(any(n["role"] == "document web" for n in flatten(tree)), "the web view's document")
        self.shot("browser-mode-a11y")

        # The keyboard in browser mode: the lookup put it into the page (none of the window's
        # controls is focused); Tab leaves the page (after its link) for the new-lookup button.
        def focused():
            _, _, panel = self.controls()
            names = [c["name"] for c in panel["children"] if "focused" in c["states"]]
            return names[0] if names else None

        e2e.wait_until(lambda: focused() is None, "the web view to take the focus", 20)
        for _ in range(4):
            self.key("Tab")
            time.sleep(0.7)
            if focused() == "新查询":
                break
        self.assertEqual(focused(), "新查询")

        # Close through its action: the program ends.
        self.assertTrue(self.probe("action", "关闭")["ok"])
        e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end", 20)

    def test_b_close_with_tab_and_space_only(self):
        s = self.session
        program = s.start_program([APP])
        wid = s.find_window(TITLE)
        e2e.wait_until(lambda: s.geometry(wid)[2:] == (381, 179), "the compact window")
        time.sleep(0.5)
        # Name box -> query button -> link -> logo -> close.
        for _ in range(4):
            self.key("Tab")
            time.sleep(0.15)
        time.sleep(0.3)
        x, y, _, _ = s.geometry(wid)
        marked = self.shot("focus-mark-close")
        row = [marked.pixel(x + 354 + i, y + 1) for i in range(26)]
        self.assertGreater(sum(1 for p in row if near(p, FOCUS_COLOUR)), 6, row)
        self.key("space")
        e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end", 20)


    def test_c_tab_leaves_the_web_view_for_the_window_buttons(self):
        # Without the bridge (no round trips on every key), as most desktops run.
        s = self.session
        program = s.start_program([APP], {"NO_AT_BRIDGE": "1"})
        wid = s.find_window(TITLE)
        e2e.wait_until(lambda: s.geometry(wid)[2:] == (381, 179), "the compact window")
        seen = len(self.site.reports)
        s.xdotool("type", "--delay", "60", "abc")
        self.key("Return")
        e2e.wait_until(lambda: len(self.site.reports) > seen, "the lookup page", 40)
        e2e.wait_until(lambda: s.geometry(wid)[2] > 381, "the browser window")
        time.sleep(1)

        def marked(left):
            shot = s.screenshot()
            x, y, _, _ = s.geometry(wid)
            return sum(1 for i in range(1, 26) if near(shot.pixel(x + left + i, y + 1), FOCUS_COLOUR)) > 6

        # The lookup put the keyboard into the page: Tab goes through the page's link and
        # leaves it for the new-lookup button, whose mark shows at once (the window's drawing
        # takes the keyboard back from the view), then minimise, restore and close.
        width = s.geometry(wid)[2]
        presses = 0
        while not any(marked(width - left) for left in (112, 84, 56, 28)):
            self.assertLess(presses, 8, "Tab never left the web view for the window buttons")
            self.key("Tab")
            presses += 1
            time.sleep(0.7)
        self.assertTrue(marked(width - 112), "the first stop after the web view is the new-lookup button")
        self.assertGreaterEqual(presses, 1)
        for left in (84, 56):
            self.key("Tab")
            e2e.wait_until(lambda: marked(width - left), f"the focus mark {left} px from the right", 10)
        self.shot("focus-mark-restore")
        self.key("Tab")
        e2e.wait_until(lambda: marked(width - 28), "the close button's focus mark", 10)
        self.key("space")
        e2e.wait_until(lambda: program.proc.poll() is not None, "the program to end", 20)


if __name__ == "__main__":
    unittest.main(verbosity=2)
