#!/usr/bin/env python3
"""Measures the daemon at rest.

Starts the staged quillon-daemon-fcitx under its own dbus-run-session with a
fresh home and configuration (the server address points at a closed port on
127.0.0.1, so no round reaches a server), lets the start-up rounds settle,
then watches it for a while and prints:

- CPU time of the daemon itself and of its waited-for children (ticks from
  /proc/PID/stat, in seconds), and the daemon's exact time on a CPU,
- child processes seen (the daemon's threads' children, sampled every 0.2 s),
- voluntary and involuntary context switches (wake-ups) of all its threads,
- resident memory at the end.

    daemon_idle.py --daemon BUILD/stage/usr/bin/quillon-daemon-fcitx [--seconds 600] [--settle 30] [--framework]

With --framework a stand-in for the input-method framework's own bus daemon
(a sleeping process whose command line names its configuration file) runs
beside it, as on a desktop where the framework is up; without it the daemon
looks for a framework that is not there.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def cpu_seconds(pid):
    """(own, children) CPU seconds: utime+stime and cutime+cstime."""
    fields = read(f"/proc/{pid}/stat").rsplit(")", 1)[1].split()
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return (utime + stime) / TICKS, (cutime + cstime) / TICKS


def run_time_seconds(pid):
    """Time on a CPU of all the daemon's threads, to the nanosecond
    (/proc/PID/task/TID/schedstat), where ticks are too coarse for a process at rest."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(read(f"/proc/{pid}/task/{tid}/schedstat").split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def context_switches(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        for line in read(f"/proc/{pid}/task/{tid}/status").splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


def rss_kib(pid):
    for line in read(f"/proc/{pid}/status").splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def children(pid):
    seen = set()
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            seen.update(read(f"/proc/{pid}/task/{tid}/children").split())
        except OSError:
            pass
    return seen


def find_daemon(session_pid, name, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                stat = read(f"/proc/{entry}/stat")
                ppid = int(stat.rsplit(")", 1)[1].split()[1])
                comm = read(f"/proc/{entry}/comm").strip()
            except OSError:
                continue
            if ppid == session_pid and name.startswith(comm):
                return int(entry)
        time.sleep(0.1)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--daemon", required=True)
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--settle", type=float, default=30)
    parser.add_argument("--framework", action="store_true")
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="daemon-idle-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_CACHE_HOME=f"{home}/.cache",
               TMPDIR=home, XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="offscreen")
    conf = f"{home}/.config/fcitx-quillon"
    os.makedirs(conf)
    with open(f"{conf}/server.ini", "w") as f:
        f.write("[server]\nscheme=https\nport=1\naddr=127.0.0.1\n")

    stand_in = None
    if args.framework:
        stand_in = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(1e9)",
                                     "--config-file", "/usr/share/fcitx/dbus/daemon.conf"])
    session = subprocess.Popen(["dbus-run-session", "--", args.daemon], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        pid = find_daemon(session.pid, os.path.basename(args.daemon))
        if pid is None:
            print("daemon did not start", file=sys.stderr)
            return 1
        time.sleep(args.settle)
        own0, kids0 = cpu_seconds(pid)
        switches0 = context_switches(pid)
        run0 = run_time_seconds(pid)
        spawned = set()
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:
            spawned |= children(pid)
            time.sleep(0.2)
        own1, kids1 = cpu_seconds(pid)
        switches1 = context_switches(pid)
        run1 = run_time_seconds(pid)
        framework = "running" if args.framework else "not running"
        print(f"daemon at rest for {args.seconds:.0f} s (after {args.settle:.0f} s of start-up), framework {framework}")
        print(f"  CPU of the daemon      {own1 - own0:8.2f} s")
        print(f"  time on a CPU          {run1 - run0:8.4f} s (all its threads, exact)")
        print(f"  CPU of its children    {kids1 - kids0:8.2f} s")
        print(f"  child processes seen   {len(spawned):8d}")
        print(f"  context switches       {switches1 - switches0:8d}")
        print(f"  resident memory        {rss_kib(pid) / 1024:8.1f} MiB")
        ok = len(spawned) == 0 and run1 - run0 < 0.05 * args.seconds / 600
        print(f"  target (no child, < 0.05 s CPU per 10 min): {'ok' if ok else 'MISSED'}")
        return 0
    finally:
        os.killpg(session.pid, signal.SIGTERM)
        session.wait(timeout=10)
        if stand_in:
            stand_in.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
