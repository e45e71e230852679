#!/usr/bin/env python3
"""Start-up, memory, lookup and idle-CPU benchmark of the real program against bare references.

Runs on a fresh virtual display (Xvfb + openbox) with a loopback lookup site, several rounds,
and prints medians and ratios:
  - exec to first frame: velbrook_startup_probe (the program) against velbrook_reference (a bare
    GTK window painting the same bars, border and CJK text), at each round's start and in a
    further STARTS start-ups of each per round, taken in turn and ended at their first frame
    (start-up times on a shared machine vary in bursts; many starts taken in turn steady the
    median); peak memory (VmHWM) at the first frame;
  - left alone: the process tree's memory (PSS) and process count 3 s after the first frame,
    once the engine has readied itself at idle, against the bare WebKit program after a load;
    then idle CPU ticks over 5 s while the caret blinks (3-8 s) and once it has stopped (11-16 s);
  - typed from the first frame on, at a human pace (120 ms a key, one key at a time), while the
    engine readies itself: how long each key press waits for the program's loop (each includes
    starting xdotool), then Enter 1 s later to the loopback page reporting itself; CPU over 5 s from 1 s
    after the page; the second lookup (Ctrl+L, a new name, Enter) and its keys' waits;
  - a name pasted (Ctrl+V, the clipboard owned by xclip) about 1 s after the first frame, Enter
    150 ms later, to the page;
  - the lookups against velbrook_webkit_reference, a bare program whose web view exists and
    whose web process is cold, loading the same address;
  - `velbrook NAME` from exec to the page, against the bare WebKit program started with the
    address;
  - the desktop's search: a GNOME Shell search-provider query starts the program through the
    session bus (a private bus with the program's service file), ActivateResult 1 s later to
    the page; and once more on the open window.

The machine may be shared: compare the ratios within one run.

Usage: bench/startup_bench.py BUILD_DIR [ROUNDS]   (BUILD_DIR holds the three programs)
  VELBROOK_E2E_SITE_PORT: the loopback site's port the probe was built for (default: the one in
    BUILD_DIR's CMake cache)
  VELBROOK_BENCH_STARTS: further start-ups of the program and of the reference per round (10)
  VELBROOK_BENCH_SCALE=2: every program on a 2560 x 2048 screen with GDK_SCALE=2
  VELBROOK_BENCH_BUS=1: the programs get the session bus this script runs under (e.g.
    `dbus-run-session -- bench/startup_bench.py ...`), so the program registers as the
    session's one instance; without it they run with no session bus.
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import velbrook_e2e as e2e  # noqa: E402


def built_site_port(build):
    """The loopback site's port that the build's probe was made for, from its CMake cache."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("VELBROOK_E2E_SITE_PORT:"):
                return int(line.split("=", 1)[1])
    sys.exit(f"{build}: no VELBROOK_E2E_SITE_PORT in its CMake cache; set the variable")


PORT = int(os.environ.get("VELBROOK_E2E_SITE_PORT") or os.environ.get("VELBROOK_SITE_PORT")
           or built_site_port(sys.argv[1] if len(sys.argv) > 1 else "build"))
SCALE = int(os.environ.get("VELBROOK_BENCH_SCALE", "1"))
STARTS = int(os.environ.get("VELBROOK_BENCH_STARTS", "10"))
BUS_ENV = ({"DBUS_SESSION_BUS_ADDRESS": os.environ["DBUS_SESSION_BUS_ADDRESS"]}
           if os.environ.get("VELBROOK_BENCH_BUS") == "1" and os.environ.get("DBUS_SESSION_BUS_ADDRESS") else {})
PROGRAM_ENV = dict(BUS_ENV, **({"GDK_SCALE": str(SCALE)} if SCALE != 1 else {}))
TICK = os.sysconf("SC_CLK_TCK")


def now_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], stdout=subprocess.PIPE).stdout.split()
    return [int(p) for p in out]


def site_report_after(site, count, timeout=30):
    return e2e.wait_until(lambda: now_us() if len(site.reports) > count else None, "the page's report",
                          timeout, interval=0.002)


def type_keys(session, program, keys, pace=0.12, pause_after=None, pause=0.0):
    """Types keys one at a time at a human pace; returns how long each waited for the program's
    loop (ms, from just before xdotool starts to the probe's key-press line)."""
    waits = []
    for i, key in enumerate(keys):
        mark = program.mark()
        t0 = now_us()
        session.xdotool("key", key)
        line = program.wait_line(r"key-press (\d+)", since=mark, timeout=30)
        waits.append((int(line.group(1)) - t0) / 1000)
        time.sleep(pause if pause_after is not None and i + 1 == pause_after else pace)
    return waits


def first_frame_only(session, program):
    """Exec to first frame of a program that is ended as soon as it reports it (ms)."""
    t0 = now_us()
    proc = subprocess.Popen([program], env=dict(session.env, **PROGRAM_ENV), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        for line in proc.stdout:
            if line.startswith("first-frame "):
                return (int(line.split()[1]) - t0) / 1000
        sys.exit(f"{program} ended without a first frame")
    finally:
        os.killpg(proc.pid, 9)
        proc.wait()
        proc.stdout.close()


def start_round(session, program, args=()):
    """Starts a program; returns it, exec to first frame (us) and its peak memory then (MB)."""
    t0 = now_us()
    p = session.start_program([program, *args], PROGRAM_ENV)
    line = p.wait_line(r"first-frame (\d+)(?: (\d+))?", timeout=30)
    # The program reports its peak memory at the first frame itself (its engine may begin to
    # load right after); the reference does nothing more after it.
    peak_kb = int(line.group(2)) if line.group(2) else status(p.proc.pid, "VmHWM")
    return p, int(line.group(1)) - t0, peak_kb / 1024


def tree(pid):
    """pid and its descendants."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children(p)
    return found


def tree_pss(pid):
    """Proportional memory of a process tree (MB): what the tree adds to the machine."""
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def page_after(site, seen, start_us):
    return (site_report_after(site, seen) - start_us) / 1000


def wait_quiet(timeout=5.0):
    """Waits until the processes of programs stopped before are gone: a start-up timed while the
    system still tears a killed web process down pays for it."""
    def leftovers():
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                    stat = f.read()
            except (OSError, ValueError):
                continue
            name, state = stat[stat.find("(") + 1:stat.rfind(")")], stat[stat.rfind(")") + 2:][:1]
            if state != "Z" and name.startswith(("WebKit", "velbrook", "bwrap")):
                found.append(entry)
        return found
    deadline = time.monotonic() + timeout
    while leftovers() and time.monotonic() < deadline:
        time.sleep(0.02)


def started_with_address(session, site, args):
    """Exec of a program given what to look up on its command line, to its page reporting (ms);
    each from a quiet system."""
    wait_quiet()
    seen = len(site.reports)
    t0 = now_us()
    p = session.start_program(args, PROGRAM_ENV)
    ms = page_after(site, seen, t0)
    session.stop_program(p)
    return ms


def bus_call(env, method, *args, dest="com.velbrook.Velbrook", path="/com/velbrook/Velbrook/SearchProvider",
             interface="org.gnome.Shell.SearchProvider2"):
    r = subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method",
                        f"{interface}.{method}", *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, timeout=30)
    if r.returncode != 0:
        sys.exit(f"{method}: {r.stderr}")
    return r.stdout


def stop_bus_started(env):
    """Ends the program the bus started (and its web processes)."""
    out = bus_call(env, "GetConnectionUnixProcessID", "com.velbrook.Velbrook", dest="org.freedesktop.DBus",
                   path="/org/freedesktop/DBus", interface="org.freedesktop.DBus")
    pid = int(out.strip("() ,\n").split()[-1].rstrip(","))
    for p in reversed(tree(pid)):
        try:
            os.kill(p, 9)
        except ProcessLookupError:
            pass
    e2e.wait_until(lambda: e2e.process_state(pid) in ("", "Z"), "the bus-started program to end", 20)
    e2e.wait_until(lambda: subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
         "--method", "org.freedesktop.DBus.NameHasOwner", "com.velbrook.Velbrook"], env=env,
        stdout=subprocess.PIPE, text=True).stdout.strip() == "(false,)", "the bus name to go", 20)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    probe = os.path.abspath(os.path.join(build, "velbrook_startup_probe"))
    reference = os.path.join(build, "bench", "reference", "velbrook_reference")
    webkit = os.path.join(build, "bench", "reference", "velbrook_webkit_reference")
    r = {k: [] for k in ("ref_frame", "frame", "ref_mem", "mem", "procs", "tree", "ref_tree", "idle", "idle_still", "ref_load",
                         "typed", "paste", "after", "second", "ref_named", "named", "search", "search_warm")}
    warm_waits, still_waits = [], []
    with e2e.Session(screen=f"{1280 * SCALE}x{1024 * SCALE}", name="bench") as session:
        site = session.start_site(PORT)
        url = f"http://127.0.0.1:{PORT}/g/x/#username=bench"
        # A session bus of its own for the desktop's search, which starts the program through its
        # service file; the other programs get it only with VELBROOK_BENCH_BUS=1.
        services = os.path.join(session.env["XDG_DATA_HOME"], "dbus-1", "services")
        os.makedirs(services, exist_ok=True)
        with open(os.path.join(services, "com.velbrook.Velbrook.service"), "w", encoding="utf-8") as f:
            f.write(f"[D-BUS Service]\nName=com.velbrook.Velbrook\nExec={probe} --gapplication-service\n")
        session.start_session_bus()
        search_env = dict(session.env)
        if not BUS_ENV:
            session.env.pop("DBUS_SESSION_BUS_ADDRESS")
        for n in range(rounds):
            p, frame, mem = start_round(session, reference)
            r["ref_frame"].append(frame / 1000)
            r["ref_mem"].append(mem)
            session.stop_program(p)

            for _ in range(STARTS):
                r["ref_frame"].append(first_frame_only(session, reference))
                r["frame"].append(first_frame_only(session, probe))

            # Left alone: the engine readies itself at idle; then nothing runs.
            p, frame, mem = start_round(session, probe)
            pid = p.proc.pid
            r["frame"].append(frame / 1000)
            r["mem"].append(mem)
            time.sleep(3)
            r["procs"].append(len(tree(pid)))
            r["tree"].append(tree_pss(pid))
            c0 = cpu_ticks(pid)
            time.sleep(5)
            r["idle"].append(cpu_ticks(pid) - c0)
            # The name box's caret blinks for 10 s after the last input (as the toolkit's own
            # entries do), then stays on: from then on nothing should run at all.
            time.sleep(3)
            c0 = cpu_ticks(pid)
            time.sleep(5)
            r["idle_still"].append(cpu_ticks(pid) - c0)
            session.stop_program(p)

            # Typed from the first frame on at a human pace, while the engine readies itself,
            # then Enter a moment later.
            p, frame, mem = start_round(session, probe)
            pid = p.proc.pid
            wid = session.find_window("Velbrook 增强版")
            session.xdotool("windowactivate", "--sync", wid)
            warm_waits += type_keys(session, p, "benchtyped12345")
            time.sleep(1)
            seen = len(site.reports)
            t0 = now_us()
            session.xdotool("key", "Return")
            r["typed"].append(page_after(site, seen, t0))
            time.sleep(1)
            c0 = cpu_ticks(pid)
            time.sleep(5)
            r["after"].append((cpu_ticks(pid) - c0) / TICK / 5 * 100)
            # The second lookup in the same window: Ctrl+L, a new name, Enter.
            session.xdotool("key", "--clearmodifiers", "ctrl+l")
            time.sleep(1)
            still_waits += type_keys(session, p, "second")
            time.sleep(1)
            seen = len(site.reports)
            t0 = now_us()
            session.xdotool("key", "Return")
            r["second"].append(page_after(site, seen, t0))
            session.stop_program(p)

            # A name pasted in the window's first second, Enter 150 ms later.
            session.own_clipboard(f"  pasted{n} ".encode())
            p, frame, mem = start_round(session, probe)
            wid = session.find_window("Velbrook 增强版")
            session.xdotool("windowactivate", "--sync", wid)
            time.sleep(1.0)
            session.xdotool("key", "--clearmodifiers", "ctrl+v")
            time.sleep(0.15)
            seen = len(site.reports)
            t0 = now_us()
            session.xdotool("key", "Return")
            r["paste"].append(page_after(site, seen, t0))
            session.stop_program(p)

            # Started with the name, from cold, against the bare program started with the address.
            r["named"].append(started_with_address(session, site, [probe, f"named{n}"]))
            r["ref_named"].append(started_with_address(session, site, [webkit, url]))

            # The desktop's search: the query starts the program through the bus, the user picks
            # the result a second later.
            bus_call(search_env, "GetInitialResultSet", f"['found{n}']")
            time.sleep(1)
            seen = len(site.reports)
            t0 = now_us()
            bus_call(search_env, "ActivateResult", f"found{n}", f"['found{n}']", "0")
            r["search"].append(page_after(site, seen, t0))
            time.sleep(1)
            seen = len(site.reports)
            t0 = now_us()
            bus_call(search_env, "ActivateResult", f"again{n}", f"['again{n}']", "0")
            r["search_warm"].append(page_after(site, seen, t0))
            stop_bus_started(search_env)

            p = session.start_program([webkit], PROGRAM_ENV)
            p.wait_line(r"ready \d+", timeout=30)
            time.sleep(1)
            seen = len(site.reports)
            t0 = now_us()
            p.send(url)
            r["ref_load"].append(page_after(site, seen, t0))
            time.sleep(2)
            r["ref_tree"].append(tree_pss(p.proc.pid))
            session.stop_program(p)

    med = {k: statistics.median(v) for k, v in r.items()}
    print(f"rounds: {rounds} (medians), scale {SCALE}; session bus: {'yes' if BUS_ENV else 'no'}")
    print(f"exec to first frame:   {med['frame']:7.1f} ms  reference {med['ref_frame']:7.1f} ms"
          f"  ratio {med['frame'] / med['ref_frame']:.2f} (goal <= 1.05); {len(r['frame'])} start-ups each")
    print(f"peak memory at first frame: {med['mem']:7.1f} MB  reference {med['ref_mem']:7.1f} MB"
          f"  ratio {med['mem'] / med['ref_mem']:.2f} (goal <= 1.10)")
    print(f"process tree after warming at idle: {med['tree']:7.1f} MB PSS, {med['procs']:.0f} processes;"
          f" bare WebKit program after a load {med['ref_tree']:7.1f} MB  ratio {med['tree'] / med['ref_tree']:.2f}"
          " (goal <= 1.00)")
    print(f"idle CPU over 5 s, warmed, the caret blinking (3-8 s): {med['idle']:7.0f} ticks;"
          f" max {max(r['idle'])} of {len(r['idle'])}")
    print(f"idle CPU over 5 s, warmed, the caret still (11-16 s): {med['idle_still']:7.0f} ticks;"
          f" max {max(r['idle_still'])} of {len(r['idle_still'])} (goal 0)")
    print(f"key wait, typed from the first frame: {statistics.median(warm_waits):7.1f} ms median,"
          f" {max(warm_waits):.1f} ms max of {len(warm_waits)} (goal <= 50)")
    print("  each:                " + " | ".join(" ".join(f"{w:.0f}" for w in warm_waits[i:i + 15])
                                               for i in range(0, len(warm_waits), 15)))
    print(f"key wait, nothing on:  {statistics.median(still_waits):7.1f} ms median, {max(still_waits):.1f} ms max"
          f" of {len(still_waits)}")
    ref = med["ref_load"]
    print(f"cold reference (view made, web process cold), Enter to page: {ref:7.1f} ms")
    print(f"typed, Enter to page:  {med['typed']:7.1f} ms  ratio {med['typed'] / ref:.2f} (goal <= 0.20)")
    print(f"pasted 1 s after the first frame, Enter 150 ms later, to page: {med['paste']:7.1f} ms"
          f"  ratio {med['paste'] / ref:.2f} (goal <= 0.50)")
    print(f"second lookup:         {med['second']:7.1f} ms  ratio {med['second'] / ref:.2f} (goal <= 0.25)")
    print(f"CPU 1-6 s after load:  {med['after']:7.2f} % of a core (goal <= 1%)")
    print(f"started with the name, exec to page: {med['named']:7.1f} ms  bare program started with the address"
          f" {med['ref_named']:7.1f} ms  ratio {med['named'] / med['ref_named']:.2f} (goal <= 1.00)")
    print(f"search provider, started by the query, ActivateResult 1 s later to page: {med['search']:7.1f} ms"
          f"  ratio to the bare program started with the address {med['search'] / med['ref_named']:.2f}"
          " (goal <= 1.00)")
    print(f"search provider, again on the open window, ActivateResult to page: {med['search_warm']:7.1f} ms"
          f"  ratio to the cold reference {med['search_warm'] / ref:.2f}")


if __name__ == "__main__":
    main()
