#!/usr/bin/env python3
"""Measures what the daemon costs while it has nothing to do.

Starts the local fake product server (harmless replies) and the staged
daemon in a private session bus with fresh configuration directories, lets
its tasks run their first rounds, then samples the daemon for a while: CPU
time used (its own, and that of the programs it started) and resident
memory. Between rounds a daemon must sleep, not poll: the CPU time over the
idle minute should stay near zero.

    daemon_idle_bench.py --daemon BUILD/stage/usr/bin/quillon-daemon-fcitx \
        --pki BUILD/pki [--settle 15] [--seconds 60]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FAKESERVER = os.path.join(HERE, "..", "tests", "fakeserver", "fakeserver.py")
SCENARIO = os.path.join(HERE, "..", "tests", "fakeserver", "dev-scenario.json")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """(own, children) CPU seconds of a process from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return (utime + stime) / TICKS, (cutime + cstime) / TICKS


def thread_cpu(pid):
    """{thread name: CPU seconds} of every thread of a process."""
    result = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        key = "%s (%s)" % (name, tid)
        result[key] = (int(fields[11]) + int(fields[12])) / TICKS
    return result


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def find_daemon(session_pid, name):
    """The daemon process below the dbus-run-session wrapper."""
    out = subprocess.run(["ps", "-o", "pid=,comm=", "--ppid", str(session_pid)],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        pid, comm = line.split(None, 1)
        if name.startswith(comm.strip()):
            return int(pid)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--daemon", required=True)
    parser.add_argument("--pki", required=True)
    parser.add_argument("--settle", type=float, default=15.0, help="seconds for the first rounds")
    parser.add_argument("--seconds", type=float, default=60.0, help="length of the idle sample")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="quillon-idle-")
    env = dict(os.environ)
    for key, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_CACHE_HOME", "cache"),
                     ("TMPDIR", "tmp")):
        env[key] = os.path.join(work, sub)
        os.makedirs(env[key], mode=0o700)
    env["QT_QPA_PLATFORM"] = "offscreen"

    port_file = os.path.join(work, "port")
    server = subprocess.Popen([sys.executable, FAKESERVER, "--cert", os.path.join(args.pki, "dev-server.pem"),
                               "--key", os.path.join(args.pki, "dev-server.key"), "--scenario", SCENARIO,
                               "--log", os.path.join(work, "requests.jsonl"), "--port-file", port_file,
                               "--lifetime", str(int(args.settle + args.seconds + 60))],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    daemon = None
    try:
        deadline = time.time() + 15
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if time.time() > deadline:
                sys.exit("the fake server did not start")
            time.sleep(0.1)
        port = int(open(port_file).read())
        cfg = os.path.join(env["XDG_CONFIG_HOME"], "fcitx-quillon")
        os.makedirs(cfg)
        with open(os.path.join(cfg, "server.ini"), "w") as f:
            f.write("[server]\nscheme=https\naddr=127.0.0.1\nport=%d\n" % port)

        daemon = subprocess.Popen(["dbus-run-session", "--", args.daemon], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        time.sleep(args.settle)
        pid = find_daemon(daemon.pid, os.path.basename(args.daemon))
        if pid is None:
            sys.exit("the daemon is not running")
        own0, children0 = cpu_seconds(pid)
        threads0 = thread_cpu(pid)
        peak = 0
        samples = []
        end = time.time() + args.seconds
        while time.time() < end:
            rss = rss_kib(pid)
            samples.append(rss)
            peak = max(peak, rss)
            time.sleep(1.0)
        own1, children1 = cpu_seconds(pid)
        threads1 = thread_cpu(pid)
        requests = sum(1 for _ in open(os.path.join(work, "requests.jsonl")))

        print("daemon idle for %.0f s after %.0f s of first rounds (%d requests served)"
              % (args.seconds, args.settle, requests))
        print("  CPU, daemon itself:        %.2f s (%.2f %%)" % (own1 - own0, 100 * (own1 - own0) / args.seconds))
        print("  CPU, programs it started:  %.2f s" % (children1 - children0))
        print("  resident memory:           %d KiB at the end, %d KiB at most" % (samples[-1], peak))
        print("  CPU per thread over the idle sample (the main thread runs the framework monitor's timer):")
        for name in sorted(threads1):
            print("    %-28s %.2f s" % (name, threads1[name] - threads0.get(name, 0.0)))
    finally:
        if daemon is not None:
            os.killpg(daemon.pid, signal.SIGTERM)
            daemon.wait(10)
        server.terminate()
        server.wait(10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
