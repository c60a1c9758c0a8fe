#!/usr/bin/env python3
"""The add-words page importing a word list whose lines are all refused.

Generates English word lists of 100k and 1M lines (seeded), each refused
line by line by the word-library tool, and imports each through the page
offscreen (bench_addwordspage: the page's file dialog, the real tool, the
page's reading of the tool's error file and the box that shows it), each run
in a fresh home on its own session bus when dbus-run-session is there.

Prints one row per list: the page process's peak resident memory and its
growth over the page's own start-up footprint, the longest time the GUI
thread kept a 10 ms timer waiting, what the box holds and the notice; then
the targets: longest stall at most 0.5 s, and memory bounded whatever the
list's length (peak growth from 100k to 1M lines at most 16 MiB).

    addwords_page_bench.py --driver BUILD/bench/bench_addwordspage \\
        --tool BUILD/tools/wl-tool/quillon-wl-tool [--work DIR]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

SIZES = (("100k", 100_000), ("1M", 1_000_000))
STALL_TARGET_MS = 500.0
GROWTH_TARGET_MIB = 16.0


def write_english_list(path, count, seed):
    rng = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyz"
    with open(path, "w", encoding="utf-8") as f:
        for _ in range(count):
            f.write("".join(rng.choice(letters) for _ in range(rng.randint(3, 10))) + "\n")


def run_page(args, work, name, words):
    home = tempfile.mkdtemp(dir=work, prefix="home-%s-" % name)
    env = {k: v for k, v in os.environ.items()
           if k not in ("QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), TMPDIR=home, QT_QPA_PLATFORM="offscreen")
    command = [args.driver, "--tool", args.tool, "--list", words]
    if shutil.which("dbus-run-session"):
        command = ["dbus-run-session", "--"] + command
    out = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=1200)
    figures = {}
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        key, _, value = line.partition(" ")
        figures[key] = value
    if out.returncode != 0 or figures.get("ended") != "1":
        raise SystemExit("the page run on %s did not end (exit %d)" % (name, out.returncode))
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="addwords-bench-")
    os.makedirs(work, exist_ok=True)
    rows = {}
    for name, count in SIZES:
        words = os.path.join(work, "english-%s.txt" % name)
        if not os.path.exists(words):
            write_english_list(words, count, seed=count)
        rows[name] = run_page(args, work, name, words)

    print("\nadd-words page, a list whose lines are all refused (page process; the tool runs apart)")
    print("%-6s %10s %12s %14s %10s %10s %8s  %s" % ("lines", "peak MiB", "growth MiB", "longest stall", "box lines",
                                                    "box KiB", "seconds", "notice"))
    for name, _ in SIZES:
        r = rows[name]
        peak = int(r["peak_kib"]) / 1024.0
        growth = (int(r["peak_kib"]) - int(r["baseline_kib"])) / 1024.0
        print("%-6s %10.1f %12.1f %11.1f ms %10s %10.1f %8s  %s" % (
            name, peak, growth, float(r["longest_stall_ms"]), r["box_lines"], int(r["box_bytes"]) / 1024.0,
            r["seconds"], r.get("notice", "")))
    print("box's last line (1M): %s" % rows["1M"].get("last_line", ""))

    big, small = rows["1M"], rows["100k"]
    stall = float(big["longest_stall_ms"])
    growth = (int(big["peak_kib"]) - int(small["peak_kib"])) / 1024.0
    print("\ntargets:")
    print("  longest GUI stall, 1M lines: %.1f ms (target <= %.0f ms) %s" % (
        stall, STALL_TARGET_MS, "ok" if stall <= STALL_TARGET_MS else "MISSED"))
    print("  peak memory from 100k to 1M lines: %+.1f MiB (target <= %.0f MiB: bounded) %s" % (
        growth, GROWTH_TARGET_MIB, "ok" if growth <= GROWTH_TARGET_MIB else "MISSED"))
    return 0 if stall <= STALL_TARGET_MS and growth <= GROWTH_TARGET_MIB else 1


if __name__ == "__main__":
    sys.exit(main())
