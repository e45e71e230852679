"""End to end, the real program under a private session bus: every way a name gets in reaches
the lookup page with exactly the trimmed name.

- pasted into the name box (Ctrl+V, Enter 150 ms later);
- GNOME Shell's search provider, called over the bus as the shell calls it (GetInitialResultSet,
  GetResultMetas, ActivateResult), on the running window and on a program the bus starts for
  the call (through a service file, as installed);
- KRunner's runner interface the same way (Match, Actions, Run);
- `velbrook --selection` with the primary selection (or the clipboard) owned by another program,
  and an empty or over-long selection, which opens the window with a message instead;
- `velbrook NAME`.

VELBROOK_APP names a build whose site is http://127.0.0.1:VELBROOK_SITE_PORT.
"""

import ast
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import velbrook_e2e as e2e  # noqa: E402

APP = os.environ.get("VELBROOK_APP", "")
PORT = int(os.environ.get("VELBROOK_SITE_PORT", "0"))
TITLE = "Velbrook 增强版"
APP_ID = "com.velbrook.Velbrook"
APP_PATH = "/" + APP_ID.replace(".", "/")
SHELL = ("org.gnome.Shell.SearchProvider2", APP_PATH + "/SearchProvider")
RUNNER = ("org.kde.krunner1", APP_PATH + "/KRunner")


def gvariant(text):
    """gdbus's printed reply as Python values (strings, numbers, lists, tuples, dicts)."""
    text = text.strip().replace("@a{sv} ", "").replace("@as ", "").replace("@a(sss) ", "")
    text = text.replace("@a(sssida{sv}) ", "").replace("@aa{sv} ", "")
    # Variants print as <value>.
    text = text.replace("<", "").replace(">", "")
    return ast.literal_eval(text)


class Routes(unittest.TestCase):
    def setUp(self):
        if not APP or not os.path.exists(APP):
            self.skipTest("VELBROOK_APP does not name the program")
        self.session = e2e.Session(name="routes").__enter__()
        self.addCleanup(self.session.close)
        s = self.session
        # The service file as installed, naming this build: the bus starts it for a search.
        services = os.path.join(s.env["XDG_DATA_HOME"], "dbus-1", "services")
        os.makedirs(services)
        with open(os.path.join(services, APP_ID + ".service"), "w", encoding="utf-8") as f:
            f.write(f"[D-BUS Service]\nName={APP_ID}\nExec={APP} --gapplication-service\n")
        s.start_session_bus()
        self.site = s.start_site(PORT)

    def call(self, interface_path, method, *args, timeout=30):
        interface, path = interface_path
        r = subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path", path,
                            "--method", f"{interface}.{method}", *args], env=self.session.env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
        self.assertEqual(r.returncode, 0, r.stderr)
        return gvariant(r.stdout)

    def next_page(self, seen, what, timeout=30):
        report = e2e.wait_until(lambda: self.site.reports[-1] if len(self.site.reports) > seen else None, what,
                                timeout)
        return report["fragment"]

    def viewable(self):
        s = self.session
        return [w for w in s.windows_named(TITLE) if s.window_info(w).get("Map State") == "IsViewable"]

    def own_selection(self, data, selection):
        s = self.session
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", selection, "-i"], env=s.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
        owner.stdin.write(data.encode())
        owner.stdin.close()
        self.addCleanup(lambda: (owner.kill(), owner.wait()))

        def served():
            r = subprocess.run(["xclip", "-o", "-selection", selection], env=s.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=20)
            return r.returncode == 0 and r.stdout == data.encode()

        e2e.wait_until(served, f"xclip to own the {selection} selection", 20)

    def test_paste_and_the_desktop_search_on_the_running_window(self):
        s = self.session
        program = s.start_program([APP])
        wid = s.find_window(TITLE)
        time.sleep(1)
        s.own_clipboard("  卖家 小王 \n".encode())
        s.xdotool("windowactivate", "--sync", wid)
        seen = len(self.site.reports)
        s.xdotool("key", "--clearmodifiers", "ctrl+v")
        time.sleep(0.15)
        s.xdotool("key", "Return")
        self.assertEqual(self.next_page(seen, "the pasted name's page"), "username=卖家 小王")

        # GNOME Shell: the terms as the shell splits them; nothing for an empty query.
        for terms in ("[]", "['']", "['  ', '\\t']"):
            self.assertEqual(self.call(SHELL, "GetInitialResultSet", terms), ([],))
        results = self.call(SHELL, "GetInitialResultSet", "['  旺旺', 'a#b&c ']")
        self.assertEqual(results, (["旺旺 a#b&c"],))
        self.assertEqual(self.call(SHELL, "GetSubsearchResultSet", "['旺旺']", "['旺旺', 'a#b&c']"),
                         (["旺旺 a#b&c"],))
        (metas,) = self.call(SHELL, "GetResultMetas", "['旺旺 a#b&c']")
        self.assertEqual(len(metas), 1)
        self.assertEqual((metas[0]["id"], metas[0]["name"]), ("旺旺 a#b&c", "查询 旺旺 a#b&c"))
        seen = len(self.site.reports)
        self.call(SHELL, "ActivateResult", "旺旺 a#b&c", "['旺旺', 'a#b&c']", "0")
        self.assertEqual(self.next_page(seen, "the shell's result's page"), "username=旺旺 a#b&c")

        # KRunner.
        self.assertEqual(self.call(RUNNER, "Actions"), ([],))
        self.assertEqual(self.call(RUNNER, "Match", " \t "), ([],))
        (matches,) = self.call(RUNNER, "Match", "  seller-9 ")
        self.assertEqual([m[:2] for m in matches], [("seller-9", "查询 seller-9")])
        seen = len(self.site.reports)
        self.call(RUNNER, "Run", "seller-9", "")
        self.assertEqual(self.next_page(seen, "the runner's match's page"), "username=seller-9")
        self.assertEqual(len(self.viewable()), 1)
        self.assertIsNone(program.proc.poll())

    def test_the_bus_starts_the_program_for_a_search(self):
        # Nothing runs: the first query starts the program, which answers without a window.
        self.assertEqual(self.call(SHELL, "GetInitialResultSet", "['  bus-started ']"), (["bus-started"],))
        time.sleep(1)
        self.assertEqual(self.viewable(), [], "a search alone opens no window")
        seen = len(self.site.reports)
        self.call(SHELL, "ActivateResult", "bus-started", "['bus-started']", "0")
        self.assertEqual(self.next_page(seen, "the activated result's page"), "username=bus-started")
        self.assertEqual(len(self.viewable()), 1)

    def test_the_selection(self):
        s = self.session
        # Another program owns the primary selection; the clipboard holds something else.
        s.own_clipboard(b"from the clipboard")
        self.own_selection("\n  选中的 名字\t", "primary")
        seen = len(self.site.reports)
        first = s.start_program([APP, "--selection"])
        self.assertEqual(self.next_page(seen, "the selected name's page"), "username=选中的 名字")

        # A later launch hands the selection to the running window.
        self.own_selection("  second ", "primary")
        seen = len(self.site.reports)
        later = s.start_program([APP, "--selection"])
        self.assertEqual(self.next_page(seen, "the second selected name's page"), "username=second")
        e2e.wait_until(lambda: later.proc.poll() is not None, "the later launch to end", 20)
        self.assertEqual(later.proc.returncode, 0)

        # Too long for a name: the window says so in a message and looks nothing up.
        self.own_selection("x" * 65, "primary")
        seen = len(self.site.reports)
        later = s.start_program([APP, "--selection"])
        e2e.wait_until(lambda: len(self.viewable()) == 2, "the message next to the window", 20)
        time.sleep(1)
        self.assertEqual(len(self.site.reports), seen)
        s.xdotool("key", "Return")
        e2e.wait_until(lambda: len(self.viewable()) == 1, "the message to close", 20)
        s.stop_program(first)

        # No selection at all: the clipboard's text.
        self.own_selection("", "primary")
        seen = len(self.site.reports)
        s.start_program([APP, "--selection"])
        self.assertEqual(self.next_page(seen, "the clipboard's name's page"), "username=from the clipboard")

    def test_a_name_on_the_command_line(self):
        seen = len(self.site.reports)
        self.session.start_program([APP, "  命令 行 "])
        self.assertEqual(self.next_page(seen, "the name's page"), "username=命令 行")


if __name__ == "__main__":
    unittest.main(verbosity=2)
