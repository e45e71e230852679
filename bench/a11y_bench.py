#!/usr/bin/env python3
"""Start-up and memory of the real program with and without the accessibility bus.

Alternates, in one run on one virtual display, the program (velbrook_startup_probe) and the
bare GTK reference, each started once without any accessibility bus (the toolkit's bridge off,
as on a desktop with no assistive technology) and once inside a D-Bus session whose
accessibility bus starts on demand (the bridge on, no tool asking). Prints medians of exec to
first frame, peak memory (VmHWM) one second after the first frame, and idle CPU ticks over 3 s.
The machine may be busy: compare the figures of one run with each other only.

Usage: bench/a11y_bench.py BUILD_DIR [ROUNDS]   (a Release build)
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import velbrook_e2e as e2e  # noqa: E402
from startup_bench import cpu_ticks, start_round, status  # noqa: E402


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    programs = {
        "program": os.path.join(build, "velbrook_startup_probe"),
        "reference": os.path.join(build, "bench", "reference", "velbrook_reference"),
    }
    results = {}
    with e2e.Session(name="a11y-bench") as session:
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=session.env,
                               start_new_session=True)
        address = bus.stdout.readline().decode().strip()
        plain = dict(session.env)
        with_bus = dict(session.env, DBUS_SESSION_BUS_ADDRESS=address)
        with_bus.pop("NO_AT_BRIDGE", None)
        try:
            for _ in range(rounds):
                for mode, env in (("no bus", plain), ("a11y bus", with_bus)):
                    session.env = env
                    for name, path in programs.items():
                        p, frame = start_round(session, path)
                        pid = p.proc.pid
                        time.sleep(1)
                        mem = status(pid, "VmHWM") / 1024
                        c0 = cpu_ticks(pid)
                        time.sleep(3)
                        idle = cpu_ticks(pid) - c0
                        session.stop_program(p)
                        row = results.setdefault((name, mode), {"frame": [], "mem": [], "idle": []})
                        row["frame"].append(frame / 1000)
                        row["mem"].append(mem)
                        row["idle"].append(idle)
        finally:
            session.env = plain
            bus.terminate()
            bus.wait(timeout=10)
    print(f"rounds: {rounds} (medians)")
    for (name, mode), row in results.items():
        print(f"{name:9s} {mode:8s}: first frame {statistics.median(row['frame']):7.1f} ms,"
              f" peak memory {statistics.median(row['mem']):6.1f} MB, idle {statistics.median(row['idle']):.0f} ticks")


if __name__ == "__main__":
    main()
