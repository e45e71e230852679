"""End to end: typing into the real program's name box as users do — Chinese through the
desktop's input method (ibus with its pinyin engine, under a private session bus), a large paste
followed at once by Enter — against the loopback lookup site, whose page reports the name it got.

Run by CTest (label e2e) with VELBROOK_APP and VELBROOK_SITE_PORT as for test_lookup_window.py.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, ARTIFACTS, TITLE, AppTestCase  # noqa: E402

BOX = (72, 82, 169, 21)  # the name box in the window


class InputTest(AppTestCase):
    session_name = "input"
    save_session = False  # kept by a failing test's tearDown

    def setUp(self):
        s = self.session
        self.program = s.start_program([APP])
        self.wid = s.find_window(TITLE)
        e2e.wait_until(lambda: s.geometry(self.wid)[2:] == (381, 179), "the compact window")
        s.xdotool("windowactivate", "--sync", self.wid)
        s.xdotool("mousemove", "--sync", 5, 5)  # the pointer rests outside the window
        time.sleep(1.0)  # the start-up timer puts the tip back

    def tearDown(self):
        failed = any(error for _, error in self._outcome.result.errors + self._outcome.result.failures
                     if _ is self)
        self.session.screenshot(f"end-{self._testMethodName}")
        if failed and ARTIFACTS:
            self.session.save_artifacts(ARTIFACTS)
        self.session.stop_program(self.program)
        e2e.wait_until(lambda: not self.session.windows_named(TITLE), "the window to go", 10)

    # -- helpers

    def origin(self):
        return self.session.geometry(self.wid)[:2]

    def box_tail_marks(self, name):
        """Pixels that are not the box's white in its right part, where a two-character name
        never reaches but the tip (and a pre-edit glued to it) does."""
        x, y = self.origin()
        shot = self.session.screenshot(name)
        return shot.count((x + BOX[0] + 45, y + BOX[1] + 3, BOX[2] - 50, BOX[3] - 6), lambda p: min(p) < 235)

    def lookup(self):
        """Presses Enter and returns the fragment the page reports."""
        seen = len(self.site.reports)
        self.session.xdotool("key", "Return")
        report = e2e.wait_until(lambda: self.site.reports[seen] if len(self.site.reports) > seen else None,
                                "the lookup page to report the name", 60)
        return report["fragment"]


class PasteTest(InputTest):
    session_name = "paste"

    @classmethod
    def prepare_session(cls):
        cls.session.start_session_bus()

    def test_a_megabyte_paste_followed_at_once_by_enter_looks_up_the_pasted_text(self):
        s = self.session
        s.xdotool("type", "--delay", 40, "old")
        line = "".join(f"{i:07d}," for i in range((1 << 20) // 8))[:(1 << 20) - 4] + "end!"
        s.own_clipboard(line.encode() + b"\nsecond line")
        seen = len(self.site.reports)
        s.xdotool("key", "--delay", 1, "ctrl+a", "ctrl+v", "Return")
        report = e2e.wait_until(lambda: self.site.reports[seen] if len(self.site.reports) > seen else None,
                                "the lookup page to report the name", 90)
        self.assertEqual(len(report["fragment"]), len("username=") + len(line))
        self.assertEqual(report["fragment"], "username=" + line)

    def test_a_click_on_the_title_bar_while_a_paste_reads_the_clipboard_leaves_no_drag_behind(self):
        s = self.session
        s.own_clipboard(("0123456789" * (1 << 17)).encode())
        x, y = self.origin()
        s.xdotool("mousemove", "--sync", x + 200, y + 15)
        # The press and the release wait for the paste; the press comes after its release.
        s.xdotool("key", "ctrl+v", "mousedown", 1, "mouseup", 1)
        time.sleep(2)
        s.xdotool("mousemove", "--sync", x + 300, y + 200)
        time.sleep(0.5)
        s.xdotool("mousemove", "--sync", x + 350, y + 250)
        time.sleep(0.5)
        self.assertEqual(self.origin(), (x, y), "the window stays where it was")
        self.assertEqual(len(self.lookup()), len("username=") + 10 * (1 << 17))


class ChineseInputTest(InputTest):
    session_name = "ime"

    @classmethod
    def prepare_session(cls):
        cls.session.start_input_method("libpinyin")

    def setUp(self):
        super().setUp()
        self.session.use_input_method_engine()

    def compose(self, pinyin, wanted):
        """Types pinyin through the input method; returns the wanted candidate's (label, box)."""
        self.assertGreater(self.box_tail_marks("tip"), 20, "the tip shows before typing")
        self.session.xdotool("key", "--delay", 120, *pinyin)

        def shown():
            return next(((label, box) for label, text, box in self.session.candidates() if text == wanted), None)

        e2e.wait_until(shown, f"the candidate {wanted} in the input method's window", 30, interval=0.3)
        e2e.wait_until(lambda: self.box_tail_marks("composing") == 0, "the pre-edit to show alone, without the tip")
        # Read again once the input method has taken every key: the candidates settle.
        time.sleep(0.5)
        return e2e.wait_until(shown, f"the candidate {wanted}", 10, interval=0.3)

    def assert_committed(self, text):
        e2e.wait_until(lambda: not self.session.candidates(), "the candidate window to close", 20, interval=0.3)
        time.sleep(0.3)
        self.assertEqual(self.box_tail_marks("committed"), 0, "the name stands alone, without the tip")
        self.assertEqual(self.lookup(), "username=" + text)

    def test_candidate_chosen_by_its_digit_key(self):
        label, _ = self.compose("maijia", "卖家")
        self.session.xdotool("key", label[0])
        self.assert_committed("卖家")

    def test_candidate_chosen_by_a_click_in_the_candidate_window(self):
        _, (x, y, w, h) = self.compose("maijia", "卖家")
        self.session.xdotool("mousemove", "--sync", x + w // 2, y + h // 2)
        self.session.xdotool("click", 1)
        self.assert_committed("卖家")

    def wanted_candidate(self, wanted):
        return e2e.wait_until(
            lambda: next(((l, b) for l, t, b in self.session.candidates() if t == wanted), None),
            f"the candidate {wanted}", 20, interval=0.3)

    def test_1_the_pointer_harness_on_a_plain_entry(self):
        s = self.session
        entry_path = os.environ.get("VELBROOK_PLAIN_ENTRY", "")
        if not entry_path or not os.path.exists(entry_path):
            self.skipTest("VELBROOK_PLAIN_ENTRY does not name the plain entry program")
        entry = s.start_program([entry_path, "Plain entry"])
        try:
            wid = s.find_window("Plain entry")
            s.xdotool("windowactivate", "--sync", wid)
            s.use_input_method_engine()
            s.xdotool("key", "--delay", 120, *"maijia")
            entry.wait_line("preedit .+")
            self.wanted_candidate("卖家")
            x, y, w, h = s.geometry(wid)
            for i in range(6):
                s.xdotool("mousemove", "--sync", x + 10 + i * (w - 20) // 5, y + 10 + i * (h - 20) // 5)
                time.sleep(0.1)
            label, _ = self.wanted_candidate("卖家")
            s.xdotool("key", label[0])
            entry.wait_line("text 卖家")
        finally:
            s.stop_program(entry)

    def test_the_pointer_moved_across_the_window_while_composing_keeps_the_preedit(self):
        s = self.session
        self.compose("maijia", "卖家")
        x, y = self.origin()
        # Over the title bar, the box, the query button, the close button, the bottom bar, out.
        for n, (px, py) in enumerate(((100, 15), (BOX[0] + 20, BOX[1] + 10), (BOX[0] + 150, BOX[1] + 12),
                                      (250, 92), (370, 10), (200, 170), (-30, 60))):
            s.xdotool("mousemove", "--sync", x + px, y + py)
            time.sleep(0.3)
            shot = s.screenshot(f"pointer-{n}")
            if n == 1:
                self.keep(shot, "ibus-pointer-over-the-box-while-composing")
            self.assertEqual(self.box_tail_marks(f"pointer-{n}"), 0, f"no tip with the pointer at {(px, py)}")
            left = shot.count((x + BOX[0] + 3, y + BOX[1] + 3, 40, 12), lambda p: max(p) < 110)
            self.assertGreater(left, 15, f"the pre-edit shows with the pointer at {(px, py)}")
        label, _ = self.wanted_candidate("卖家")
        s.xdotool("key", label[0])
        self.assert_committed("卖家")

    def test_a_drag_while_composing_moves_the_window_once_and_keeps_the_composition(self):
        s = self.session
        self.compose("maijia", "卖家")
        x, y = self.origin()
        # The pointer crosses the empty box while composing.
        s.xdotool("mousemove", "--sync", x + BOX[0] + 20, y + BOX[1] + 10)
        time.sleep(0.2)
        s.xdotool("mousemove", "--sync", x + 200, y + 15)
        s.xdotool("mousedown", 1)
        for i in range(1, 6):
            time.sleep(0.05)
            s.xdotool("mousemove", x + 200 + 8 * i, y + 15 + 6 * i)
        time.sleep(0.2)
        s.xdotool("mouseup", 1)
        e2e.wait_until(lambda: self.origin() == (x + 40, y + 30), "the window to follow the drag")
        # Released: the window no longer follows the pointer.
        s.xdotool("mousemove", "--sync", x + 100, y + 300)
        time.sleep(0.5)
        self.assertEqual(self.origin(), (x + 40, y + 30))
        label, _ = e2e.wait_until(
            lambda: next(((l, b) for l, t, b in s.candidates() if t == "卖家"), None), "the candidates", 20)
        s.xdotool("key", label[0])
        self.assert_committed("卖家")


if __name__ == "__main__":
    result = unittest.main(verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun else 1)
