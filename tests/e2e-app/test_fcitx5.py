"""End to end: Chinese typed into the real program's name box through fcitx5 and its pinyin
engine, started for each class with a fresh profile under a private session bus, by both of its
routes into a GTK program: its own GTK module (GTK_IM_MODULE=fcitx) and its XIM frontend through
the toolkit's XIM module (GTK_IM_MODULE=xim). Each route is first proven on a plain GtkEntry
(VELBROOK_PLAIN_ENTRY), then used on the program, against the loopback lookup site.

Run by CTest (label e2e) with VELBROOK_APP and VELBROOK_SITE_PORT as for test_lookup_window.py.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from app_case import APP, TITLE, AppTestCase  # noqa: E402

PLAIN_ENTRY = os.environ.get("VELBROOK_PLAIN_ENTRY", "")
BOX = (72, 82, 169, 21)  # the name box in the window
HIGHLIGHT = (128, 128, 128)  # the candidate window's mark of the candidate under the pointer or chosen
# fcitx5's pinyin offers "maijia" as 1.买家 2.卖家 3.麦加 ... with a fresh profile.
PINYIN, WANTED, DIGIT = "maijia", "卖家", "2"


def marked(p):
    return min(p) < 200


class Fcitx5Case(AppTestCase):
    route = "fcitx"
    on_the_spot = False  # XIM: the program draws the pre-edit (else fcitx5 shows it itself)
    save_session = False  # kept by a failing test's tearDown

    def setUp(self):
        # Started for each test afresh: pinyin learns the words chosen, and moves them up.
        self.session.start_fcitx5(self.route, self.on_the_spot)

    def tearDown(self):
        failed = any(error for test, error in self._outcome.result.errors + self._outcome.result.failures
                     if test is self)
        if failed:
            self.session.screenshot(f"failed-{self._testMethodName}")
            if os.environ.get("VELBROOK_E2E_ARTIFACTS"):
                self.session.save_artifacts(os.environ["VELBROOK_E2E_ARTIFACTS"])
        for program in getattr(self, "programs", []):
            self.session.stop_program(program)
        self.session.stop_fcitx5()

    # -- the programs

    def start(self, args, title, extra_env=None):
        s = self.session
        program = s.start_program(args, extra_env)
        self.programs = getattr(self, "programs", []) + [program]
        wid = s.find_window(title)
        s.xdotool("windowactivate", "--sync", wid)
        s.xdotool("mousemove", "--sync", 5, 5)  # the pointer rests outside the window
        return program, wid

    def start_entry(self):
        if not PLAIN_ENTRY or not os.path.exists(PLAIN_ENTRY):
            self.skipTest("VELBROOK_PLAIN_ENTRY does not name the plain entry program")
        program, wid = self.start([PLAIN_ENTRY, "Plain entry"], "Plain entry")
        time.sleep(0.5)
        return program, wid

    def start_app(self, extra_env=None):
        program, self.wid = self.start([APP], TITLE, extra_env)
        e2e.wait_until(lambda: self.session.geometry(self.wid)[2:] == (381, 179), "the compact window")
        time.sleep(1.0)  # the start-up timer puts the tip back
        return program

    # -- composing

    def compose(self, name):
        """Types the pinyin; returns the shown candidate window (x, y, w, h) and a screenshot."""
        s = self.session
        s.xdotool("key", "--delay", 120, *PINYIN)
        window = e2e.wait_until(s.fcitx5_candidate_window, "fcitx5's candidate window", 20, interval=0.2)
        time.sleep(0.6)  # every key taken, the candidates settle
        window = s.fcitx5_candidate_window()
        return window, s.screenshot(name)

    def highlight(self, shot, window):
        """The highlighted candidate's box (x, y, w, h) inside the candidate window: the
        longest run of the highlight's colour in a row, and the rows that have it."""
        x0, y0, w, h = window
        best = (0, 0, 0)  # length, start, row
        for y in range(y0, y0 + h):
            run = 0
            for x in range(x0, x0 + w):
                run = run + 1 if shot.pixel(x, y) == HIGHLIGHT else 0
                if run > best[0]:
                    best = (run, x - run + 1, y)
        length, start, row = best
        self.assertGreater(length, 15, "a highlighted candidate")
        rows = [y for y in range(y0, y0 + h) if shot.pixel(start + 1, y) == HIGHLIGHT]
        return start, min(rows), length, max(rows) - min(rows) + 1

    def click_second_candidate(self, window, shot, rest_shot_name):
        """Rests the pointer on the second candidate (the highlight follows it there), takes a
        screenshot then, and clicks. Returns that screenshot."""
        s = self.session
        hx, hy, hw, hh = self.highlight(shot, window)
        target = (hx + hw + 22, hy + hh // 2)
        s.xdotool("mousemove", "--sync", *target)
        time.sleep(0.8)
        resting = s.screenshot(rest_shot_name)
        moved = self.highlight(resting, s.fcitx5_candidate_window() or window)
        self.assertGreaterEqual(moved[0], hx + hw - 2, "the pointer rests on the second candidate")
        s.xdotool("click", 1)
        return resting

    def candidate_window_gone(self):
        e2e.wait_until(lambda: self.session.fcitx5_candidate_window() is None, "the candidate window to close", 10,
                       interval=0.2)

    # -- the name box

    def origin(self):
        return self.session.geometry(self.wid)[:2]

    def box_marks(self, shot):
        """Marks (a pre-edit in the input method's colours, a name) in the box's left part,
        and marks where only the tip's text reaches."""
        x, y = self.origin()
        left = shot.count((x + BOX[0] + 3, y + BOX[1] + 3, 40, BOX[3] - 6), marked)
        # The upper rows only: the candidate window may cover the box's lower edge.
        tail = shot.count((x + BOX[0] + 58, y + BOX[1] + 3, BOX[2] - 62, 8), lambda p: min(p) < 235)
        return left, tail

    def name_shows(self, shot):
        left, tail = self.box_marks(shot)
        return left > 15 and tail == 0

    def lookup(self):
        seen = len(self.site.reports)
        self.session.xdotool("key", "Return")
        report = e2e.wait_until(lambda: self.site.reports[seen] if len(self.site.reports) > seen else None,
                                "the lookup page to report the name", 60)
        return report["fragment"]


class Fcitx5ModuleTest(Fcitx5Case):
    session_name = "fcitx5"
    route = "fcitx"

    def test_1_the_harness_on_a_plain_entry_by_digit_key(self):
        entry, _ = self.start_entry()
        self.compose("entry-composing")
        self.session.xdotool("key", DIGIT)
        entry.wait_line(f"text {WANTED}")
        self.candidate_window_gone()

    def test_1_the_harness_on_a_plain_entry_by_click(self):
        entry, _ = self.start_entry()
        window, shot = self.compose("entry-composing")
        self.click_second_candidate(window, shot, "entry-pointer-on-candidate")
        entry.wait_line(f"text {WANTED}")
        self.candidate_window_gone()

    def test_candidate_by_its_digit_key(self):
        self.start_app()
        _, tip_tail = self.box_marks(self.session.screenshot("tip"))
        self.assertGreater(tip_tail, 20, "the tip shows before typing")
        _, shot = self.compose("composing")
        left, tail = self.box_marks(shot)
        self.assertGreater(left, 15, "the pre-edit shows in the box")
        self.assertEqual(tail, 0, "no tip beside the pre-edit")
        # The window moves while composing: the candidate window goes with the caret.
        s = self.session
        window = s.fcitx5_candidate_window()
        x, y = self.origin()
        s.xdotool("windowmove", s.frame_of(self.wid), x - 150, y - 120)
        e2e.wait_until(lambda: self.origin() == (x - 150, y - 120), "the window to move")
        e2e.wait_until(lambda: (lambda c: c and c[:2] == (window[0] - 150, window[1] - 120))(s.fcitx5_candidate_window()),
                       "the candidate window to follow the caret", 10, interval=0.2)
        left, tail = self.box_marks(s.screenshot("composing-moved"))
        self.assertGreater(left, 15, "the pre-edit shows in the moved window")
        self.assertEqual(tail, 0, "no tip beside the pre-edit in the moved window")
        s.xdotool("key", DIGIT)
        self.candidate_window_gone()
        self.assertEqual(self.lookup(), "username=" + WANTED)

    def test_candidate_by_a_click_with_the_pointer_resting_on_it(self):
        self.start_app()
        window, shot = self.compose("composing")
        resting = self.click_second_candidate(window, shot, "pointer-on-candidate")
        self.keep(resting, "fcitx5-pointer-on-candidate")
        left, tail = self.box_marks(resting)
        self.assertGreater(left, 15, "the pre-edit still shows while the pointer rests on the candidate")
        self.assertEqual(tail, 0, "no tip while composing")
        self.candidate_window_gone()
        time.sleep(0.3)
        self.assertEqual(self.box_marks(self.session.screenshot("committed"))[1], 0, "the name stands alone")
        self.assertEqual(self.lookup(), "username=" + WANTED)

    def test_latin_letters_then_a_candidate(self):
        self.start_app()
        s = self.session
        # Pinyin takes the letters too; Enter hands them on as they are.
        s.xdotool("key", "--delay", 120, "a", "b", "c")
        e2e.wait_until(s.fcitx5_candidate_window, "fcitx5's candidate window", 20, interval=0.2)
        s.xdotool("key", "Return")
        self.candidate_window_gone()
        self.compose("composing-after-abc")
        s.xdotool("key", DIGIT)
        self.candidate_window_gone()
        self.assertEqual(self.lookup(), "username=abc" + WANTED)


class Fcitx5XimTest(Fcitx5Case):
    session_name = "fcitx5-xim"
    route = "xim"

    def test_1_the_harness_on_a_plain_entry(self):
        entry, _ = self.start_entry()
        self.compose("entry-composing")
        self.session.xdotool("key", DIGIT)
        entry.wait_line(f"text {WANTED}")

    def test_candidate_by_its_digit_key_and_the_window_follows_the_typing(self):
        s = self.session
        self.start_app()
        before = s.screenshot("before")
        _, tip_tail = self.box_marks(before)
        self.assertGreater(tip_tail, 20, "the tip shows before typing")
        window, composing = self.compose("composing")
        # The candidate window stands at the caret, below the box.
        x, y = self.origin()
        self.assertLess(abs(window[0] - (x + BOX[0])), 40, f"candidate window {window} at the box's caret")
        self.assertTrue(y + BOX[1] <= window[1] <= y + BOX[1] + BOX[3] + 30, f"candidate window {window} below the box")
        s.xdotool("key", DIGIT)
        self.candidate_window_gone()
        after = e2e.wait_until(lambda: (lambda shot: shot if self.name_shows(shot) else None)(s.screenshot()),
                               "the name to show in the box, alone", 10, interval=0.3)
        self.keep(after, "fcitx5-xim-committed")
        self.assertEqual(self.box_marks(after)[1], 0, "no tip beside the name")
        # Where the candidate window stood, the window shows its own pixels again.
        cx, cy, cw, ch = window
        wx, wy = self.origin()
        region = (max(cx, wx), cy, min(cx + cw, wx + 381) - max(cx, wx), min(cy + ch, wy + 150) - cy)
        differ = sum(1 for yy in range(region[1], region[1] + region[3]) for xx in range(region[0], region[0] + region[2])
                     if after.pixel(xx, yy) != before.pixel(xx, yy))
        self.assertEqual(differ, 0, "no pixels of the closed candidate window are left")
        self.assertEqual(self.lookup(), "username=" + WANTED)

    def test_without_a_server_the_window_paints_and_takes_keys(self):
        s = self.session
        self.start_app({"XMODIFIERS": "@im=none"})
        shot = s.screenshot("no-server")
        wx, wy = self.origin()
        self.assertGreater(shot.count((wx, wy, 381, 30), lambda p: p == (0, 166, 218)), 1000, "the title bar shows")
        s.xdotool("type", "--delay", 80, "abc")
        e2e.wait_until(lambda: self.name_shows(s.screenshot()), "the name to show in the box, alone", 10,
                       interval=0.3)
        self.assertEqual(self.lookup(), "username=abc")


class Fcitx5XimOnTheSpotTest(Fcitx5Case):
    session_name = "fcitx5-xim-spot"
    route = "xim"
    on_the_spot = True

    def test_1_the_harness_on_a_plain_entry(self):
        entry, _ = self.start_entry()
        self.compose("entry-composing")
        entry.wait_line("preedit .+")
        self.session.xdotool("key", DIGIT)
        entry.wait_line(f"text {WANTED}")

    def test_the_pre_edit_shows_in_the_box_and_changes_with_each_key(self):
        s = self.session
        self.start_app()
        x, y = self.origin()
        box = (x + BOX[0] + 3, y + BOX[1] + 3, BOX[2] - 6, 10)

        def box_pixels(shot):
            return [shot.pixel(bx, by) for by in range(box[1], box[1] + box[3]) for bx in range(box[0], box[0] + box[2])]

        shown = box_pixels(s.screenshot("before"))
        for i, letter in enumerate(PINYIN):
            s.xdotool("key", letter)
            shown = e2e.wait_until(lambda: (lambda now: now if now != shown else None)(box_pixels(s.screenshot())),
                                   f"the box to change after the key {letter!r} (key {i + 1})", 10, interval=0.2)
        time.sleep(0.6)
        shot = self.keep(s.screenshot("composing"), "fcitx5-xim-on-the-spot-composing")
        left, tail = self.box_marks(shot)
        self.assertGreater(left, 15, "the pre-edit shows in the box")
        self.assertEqual(tail, 0, "no tip beside the pre-edit")
        s.xdotool("key", DIGIT)
        self.candidate_window_gone()
        self.assertEqual(self.lookup(), "username=" + WANTED)


if __name__ == "__main__":
    result = unittest.main(verbosity=2, exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun else 1)
