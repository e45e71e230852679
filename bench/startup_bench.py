#!/usr/bin/env python3
"""Start-up, memory, lookup and idle-CPU benchmark of the real program against bare references.

Runs on a fresh virtual display (Xvfb + openbox) with a loopback lookup site, several rounds,
and prints medians and ratios:
  - exec to first frame: velbrook_startup_probe (the program) against velbrook_reference (a bare
    GTK window painting the same bars, border and CJK text), at each round's start and in a
    further STARTS start-ups of each per round, taken in turn and ended at their first frame
    (start-up times on a shared machine vary in bursts; many starts taken in turn steady the
    median);
  - peak memory (VmHWM) and process count one second after the first frame, before any intent;
  - idle CPU ticks over 5 s after start-up;
  - how long a key press waits for the program's loop while the engine warms up: the name is
    typed at a human pace (120 ms a key, one key at a time) with a pause after its third key,
    long enough for the warm-up to begin, then the rest; and for comparison while nothing warms
    (the second lookup's name). Each includes starting xdotool;
  - Enter to the loopback page reporting itself, against velbrook_webkit_reference (a bare program
    whose web view already exists) loading the same address;
  - CPU over 5 s from 1 s after the page is visible;
  - the second lookup: Ctrl+L, a new name, Enter to the page reporting it, against the same
    reference's cold load.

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


def start_round(session, program):
    t0 = now_us()
    p = session.start_program([program], PROGRAM_ENV)
    line = p.wait_line(r"first-frame (\d+)", timeout=30)
    return p, int(line.group(1)) - t0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    probe = os.path.join(build, "velbrook_startup_probe")
    reference = os.path.join(build, "bench", "reference", "velbrook_reference")
    webkit = os.path.join(build, "bench", "reference", "velbrook_webkit_reference")
    r = {k: [] for k in ("ref_frame", "frame", "ref_mem", "mem", "procs", "idle", "ref_load", "load", "after", "second")}
    warm_waits, still_waits = [], []
    with e2e.Session(screen=f"{1280 * SCALE}x{1024 * SCALE}", name="bench") as session:
        site = session.start_site(PORT)
        url = f"http://127.0.0.1:{PORT}/g/x/#username=bench"
        for _ in range(rounds):
            p, frame = start_round(session, reference)
            time.sleep(1)
            r["ref_frame"].append(frame / 1000)
            r["ref_mem"].append(status(p.proc.pid, "VmHWM") / 1024)
            session.stop_program(p)

            for _ in range(STARTS):
                r["ref_frame"].append(first_frame_only(session, reference))
                r["frame"].append(first_frame_only(session, probe))

            p, frame = start_round(session, probe)
            pid = p.proc.pid
            r["frame"].append(frame / 1000)
            time.sleep(1)
            r["mem"].append(status(pid, "VmHWM") / 1024)
            r["procs"].append(1 + len(children(pid)))
            c0 = cpu_ticks(pid)
            time.sleep(5)
            r["idle"].append(cpu_ticks(pid) - c0)
            # A user types a name (the intent) with a short pause in it, then presses Enter a
            # moment later.
            wid = session.find_window("Velbrook 增强版")
            session.xdotool("windowactivate", "--sync", wid)
            warm_waits += type_keys(session, p, "bench", pause_after=3, pause=0.35)
            time.sleep(1)
            seen = len(site.reports)
            t0 = now_us()
            session.xdotool("key", "Return")
            r["load"].append((site_report_after(site, seen) - t0) / 1000)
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
            r["second"].append((site_report_after(site, seen) - t0) / 1000)
            session.stop_program(p)

            p = session.start_program([webkit], PROGRAM_ENV)
            p.wait_line(r"ready \d+", timeout=30)
            time.sleep(1)
            seen = len(site.reports)
            t0 = now_us()
            p.send(url)
            r["ref_load"].append((site_report_after(site, seen) - t0) / 1000)
            session.stop_program(p)

    med = {k: statistics.median(v) for k, v in r.items()}
    print(f"rounds: {rounds} (medians), scale {SCALE}; session bus: {'yes' if BUS_ENV else 'no'}")
    print(f"exec to first frame:   {med['frame']:7.1f} ms  reference {med['ref_frame']:7.1f} ms"
          f"  ratio {med['frame'] / med['ref_frame']:.2f} (goal <= 1.10); {len(r['frame'])} start-ups each")
    print(f"peak memory at idle:   {med['mem']:7.1f} MB  reference {med['ref_mem']:7.1f} MB"
          f"  ratio {med['mem'] / med['ref_mem']:.2f} (goal <= 1.20); processes {med['procs']:.0f}")
    print(f"idle CPU over 5 s:     {med['idle']:7.0f} ticks (goal 0)")
    print(f"key wait, warming up:  {statistics.median(warm_waits):7.1f} ms median, {max(warm_waits):.1f} ms max"
          f" of {len(warm_waits)} (goal <= 100)")
    print("  each, warming up:    " + " | ".join(" ".join(f"{w:.0f}" for w in warm_waits[i:i + 5])
                                                  for i in range(0, len(warm_waits), 5)))
    print(f"key wait, nothing on:  {statistics.median(still_waits):7.1f} ms median, {max(still_waits):.1f} ms max"
          f" of {len(still_waits)}")
    print(f"Enter to page visible: {med['load']:7.1f} ms  cold reference {med['ref_load']:7.1f} ms"
          f"  ratio {med['load'] / med['ref_load']:.2f} (goal <= 0.35)")
    print(f"second lookup:         {med['second']:7.1f} ms  cold reference {med['ref_load']:7.1f} ms"
          f"  ratio {med['second'] / med['ref_load']:.2f} (goal <= 0.25)")
    print(f"CPU 1-6 s after load:  {med['after']:7.2f} % of a core (goal <= 1%)")


if __name__ == "__main__":
    main()
