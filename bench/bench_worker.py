"""The local worker's own cost: running a job and ending what it leaves running.

- Per job: a script analysis whose command is `/bin/true`, run again and again (one job first, outside the
  timing, so that what the worker does once per process is not counted); the mean per job, best of runs.
- First job: what the worker does once per process, as the first job's time minus the second's in a fresh
  process (median over several processes): where the running program is the interpreter, and where no
  candidate for the subreaper's interpreter is (as in a program that embeds Python): `sys.executable` empty
  and the only candidate a copy of the interpreter on PATH (a script that execs it where a copy cannot run).
- Leftovers: a command that starts N background processes (as `cmd &` does in a shell script), writes its
  result and exits. The time from its exit (the stamp it writes last) to `execute()` returning is the time
  the worker takes to end the N processes; best of runs, and per process. Every process is checked to be
  gone afterwards.

Run against an earlier build with `./dev bench --against <commit>`. Targets: the per-process time to end 800
leftovers within 1.5x of that to end 200 (linear growth), and the time per job not above the earlier
build's.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from io import BytesIO
from pathlib import Path

from ostrel.external.calvex import CalvexAnalysis

# The leftovers' command: forks N children that each run `sleep` (with the marker as its argument), then
# writes the time of its exit (CLOCK_MONOTONIC, the same in every process) as its result.
LEFTOVERS = """
import os, sys, time
for _ in range(int(sys.argv[1])):
    if os.fork() == 0:
        try:
            os.execv("/bin/sleep", ["sleep", sys.argv[2]])
        finally:
            os._exit(127)
with open("exited", "w") as stamp:
    stamp.write(repr(time.monotonic()))
"""


def configure(folder: Path, command) -> None:
    config = folder / "worker.json"
    config.write_text(json.dumps({"calvex": command}))
    os.environ["OSTREL_WORKER_CONFIG"] = str(config)


def analysis(*outputs: str) -> CalvexAnalysis:
    return CalvexAnalysis([("input.txt", BytesIO(b"x"))], "calvex", list(outputs))


def per_job(folder: Path, count: int, repeats: int) -> float:
    configure(folder, ["/bin/true"])
    analysis().execute(timeout=60)
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(count):
            analysis().execute(timeout=60)
        best = min(best, (time.perf_counter() - start) / count)
    return best


# A fresh process's first two jobs, after its settings: it prints the first one's time minus the second's.
FIRST_JOB = """
import os, sys, time
{setup}
from io import BytesIO
from ostrel.external.calvex import CalvexAnalysis

took = []
for _ in range(2):
    analysis = CalvexAnalysis([("input.txt", BytesIO(b"x"))], "calvex", [])
    start = time.perf_counter()
    analysis.execute(timeout=60)
    took.append(time.perf_counter() - start)
print(took[0] - took[1])
"""


def embedded(folder: Path) -> str:
    """Settings under which the only candidate for the subreaper's interpreter is a `python3` on PATH that is
    not the running program."""
    candidates = folder / "bin"
    candidates.mkdir(exist_ok=True)
    python3 = candidates / "python3"
    shutil.copy2(os.path.realpath(sys.executable), python3)
    if subprocess.run([python3, "-I", "-S", "-c", "pass"], capture_output=True).returncode != 0:
        python3.write_text(f'#!/bin/sh\nexec "{sys.executable}" "$@"\n')
    return (f"sys.executable = ''\nsys.exec_prefix = sys.base_exec_prefix = '/nonexistent'\n"
            f"os.environ['PATH'] = {str(candidates)!r}")


def first_job(folder: Path, setup: str, processes: int) -> float:
    configure(folder, ["/bin/true"])
    added = [float(subprocess.run([sys.executable, "-c", FIRST_JOB.format(setup=setup)], check=True,
                                  capture_output=True, text=True).stdout) for _ in range(processes)]
    return statistics.median(added)


def marked(marker: str) -> list:
    """The processes still running whose command line holds the marker."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                status = Path(f"/proc/{name}/stat").read_text().rsplit(")", 1)[1].split()[0]
                arguments = Path(f"/proc/{name}/cmdline").read_bytes().split(b"\0")
            except (OSError, IndexError):
                continue
            if status != "Z" and marker.encode() in arguments:
                found.append(int(name))
    return found


def ending(folder: Path, count: int, repeats: int) -> float:
    marker = f"{3600 + os.getpid() % 1000}.{count}"
    configure(folder, [sys.executable, "-I", "-c", LEFTOVERS, str(count), marker])
    best = float("inf")
    for _ in range(repeats):
        job = analysis("exited")
        job.execute(timeout=120)
        returned = time.monotonic()
        best = min(best, returned - float(job.get_output_file("exited").getvalue()))
        deadline = time.monotonic() + 10
        while (left := marked(marker)) and time.monotonic() < deadline:
            time.sleep(0.05)
        if left:
            raise SystemExit(f"{len(left)} of the {count} leftovers are still running")
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=50)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--processes", type=int, default=15)
    parser.add_argument("--leftovers", type=int, nargs="+", default=[200, 800])
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench-worker-") as tmp:
        folder = Path(tmp)
        print(f"Per job, /bin/true ({args.jobs} jobs, best of {args.repeats}): "
              f"{per_job(folder, args.jobs, args.repeats) * 1e3:7.2f} ms")
        print(f"First job's added cost in a fresh process (the first job's time minus the second's, median of "
              f"{args.processes} processes):")
        for name, setup in (("the running program is the interpreter", ""),
                            ("no candidate is, as in an embedding", embedded(folder))):
            print(f"  {name:40s} {first_job(folder, setup, args.processes) * 1e3:7.2f} ms")
        print(f"Ending leftovers (from the command's exit to execute() returning, best of {args.repeats}):")
        for count in args.leftovers:
            seconds = ending(folder, count, args.repeats)
            print(f"  {count:5d} processes {seconds * 1e3:9.1f} ms  {seconds / count * 1e6:8.1f} µs per process")


if __name__ == "__main__":
    main()
