#!/usr/bin/env python3
"""Times emptying a Trash of 10,000 items with two builds, in turns so a change
in the machine's load falls on both alike, and compares them round by round.

everything:       `ostrevane empty-trash --confirm`.
through the suggestion: `ostrevane clean trash --execute`: the analysis that
                  measures the Trash (the home holds nothing else), then the
                  emptying of what it measured.

Before every run the Trash is copied afresh from the template (not timed), into
a home in memory (/dev/shm) where there is one: on a disk other programs'
writes, flushed at any moment, would swamp what the tool itself costs.

Usage: compare.py <ostrevane> <base ostrevane> <template Trash> <home> <runs>
(the home is the fallback when there is no memory file system)
Exits 1 when the median of the round-by-round ratios is above 1.10.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from arguments import check  # noqa: E402
from stats import judged, load  # noqa: E402

MODES = (("everything", ["empty-trash", "--confirm"]), ("suggestion", ["clean", "trash", "--execute"]))


def timed(tool, arguments, env, template, home):
    trash = os.path.join(home, ".local", "share", "Trash")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.dirname(trash), mode=0o700)
    subprocess.run(["cp", "-a", template, trash], check=True)
    start = time.perf_counter()
    done = subprocess.run([tool] + arguments, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("failed (%d): %s %s\n%s%s" % (done.returncode, tool, " ".join(arguments),
                                               done.stdout.decode(errors="replace"),
                                               done.stderr.decode(errors="replace")))
    left = os.listdir(os.path.join(trash, "files"))
    if left:
        sys.exit("%s %s left %d items in the Trash" % (tool, " ".join(arguments), len(left)))
    return elapsed


def main():
    tool, base, template, home, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
    if os.access("/dev/shm", os.W_OK):
        home = os.path.join(tempfile.mkdtemp(prefix="ostrevane-emptying-", dir="/dev/shm"), "home")
    print("home: %s" % home)
    env = dict(os.environ, OSTREVANE_HOME=home, OSTREVANE_LANG="en")
    env.pop("OSTREVANE_FANOUT", None)
    status = 0
    print("%d rounds after one warm-up, each build once per round in turns; wall time, median (min–max)" % runs)
    print("%s before" % load())
    for mode, arguments in MODES:
        times = {"this": [], "base": []}
        for round in range(runs + 1):
            for name, binary in (("this", tool), ("base", base)):
                elapsed = timed(binary, arguments, env, template, home)
                if round > 0:  # the first round only warms the page cache
                    times[name].append(elapsed)
        status = 1 if judged("%-10s emptying" % mode, times["this"], times["base"]) else status
    print("%s after" % load())
    shutil.rmtree(os.path.dirname(home) if home.startswith("/dev/shm/") else home, ignore_errors=True)
    sys.exit(status)


if __name__ == "__main__":
    check()
    main()
