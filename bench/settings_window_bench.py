#!/usr/bin/env python3
"""The settings window on a virtual X server, paired run by run with Debian's
fcitx5-config-qt (installed here when missing; without it only our figures
are printed, and the report says so).

Per run and program: the time from the start of the process until its first
top-level window is mapped, and the resident memory one second after that.
Then, in process, the first visit of every page (click until painted).
Each run starts with a fresh HOME and configuration directory.

Two pairs are reported, each with its ratios: as shipped, where the peer
loads the system's OpenGL driver while our window draws without it, and on
one drawing path, with the peer started under QT_XCB_GL_INTEGRATION=none.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LAUNCH_TOKEN = "fa7feb2d-6b15-4c32-b363-9be4302cd5c1"
PEER = "fcitx5-config-qt"
SETTLE_SECONDS = 1.0
MAP_TIMEOUT_SECONDS = 20.0


def apt_install(packages):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    try:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + packages, check=True, env=env,
                       stdout=subprocess.DEVNULL)
        return True
    except (OSError, subprocess.CalledProcessError) as e:
        print("could not install %s: %s" % (" ".join(packages), e), file=sys.stderr)
        return False


def ensure_tools():
    missing = []
    if not shutil.which("Xvfb"):
        missing.append("xvfb")
    try:
        import Xlib  # noqa: F401
    except ImportError:
        missing.append("python3-xlib")
    if missing and not (missing == ["python3-xlib"] and sys.executable != "/usr/bin/python3"
                        and subprocess.run(["/usr/bin/python3", "-c", "import Xlib"],
                                           stderr=subprocess.DEVNULL).returncode == 0):
        print("installing %s" % " ".join(missing), file=sys.stderr)
        apt_install(missing)
    try:
        import Xlib  # noqa: F401,F811
    except ImportError:
        # Debian's module lives with Debian's interpreter.
        if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        raise
    if not shutil.which(PEER):
        print("%s missing: installing it" % PEER, file=sys.stderr)
        apt_install([PEER])
    return shutil.which(PEER)


class Display:
    """Xvfb and a session bus shared by all runs."""

    def __init__(self, number):
        self.name = ":%d" % number
        from Xlib import X, display
        self.x = None
        self.xvfb = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            self.bus_address = self.bus.stdout.readline().strip()
            deadline = time.monotonic() + 10
            while self.x is None:
                try:
                    self.x = display.Display(self.name)
                except Exception:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.05)
            self.x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
            self.x.sync()
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.x is not None:
            self.x.close()
        for process in (self.bus, self.xvfb):
            process.terminate()
            process.wait()

    def drain(self):
        while self.x.pending_events():
            self.x.next_event()

    def wait_for_map(self, deadline):
        from Xlib import X
        while time.monotonic() < deadline:
            while self.x.pending_events():
                event = self.x.next_event()
                if event.type == X.MapNotify and not event.override:
                    return time.monotonic()
            time.sleep(0.001)
        return None


def environment(display, home, extra=None):
    config = os.path.join(home, ".config")
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, DISPLAY=display.name, DBUS_SESSION_BUS_ADDRESS=display.bus_address, HOME=home,
               XDG_CONFIG_HOME=config, XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
    # "As shipped" means the programs' own choice of drawing path.
    env.pop("QT_XCB_GL_INTEGRATION", None)
    env.update(extra or {})
    return env


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_run(display, command, work, extra_env=None):
    home = tempfile.mkdtemp(dir=work)
    try:
        display.drain()
        start = time.monotonic()
        process = subprocess.Popen(command, env=environment(display, home, extra_env), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        mapped = display.wait_for_map(start + MAP_TIMEOUT_SECONDS)
        if mapped is None:
            process.kill()
            process.wait()
            raise RuntimeError("%s never mapped a window" % command[0])
        time.sleep(SETTLE_SECONDS)
        rss = resident_kib(process.pid)
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        return (mapped - start) * 1000.0, rss / 1024.0
    finally:
        shutil.rmtree(home, ignore_errors=True)


def page_visits(display, program, work, runs):
    times = {}
    for _ in range(runs):
        home = tempfile.mkdtemp(dir=work)
        try:
            out = subprocess.run([program], env=environment(display, home), capture_output=True, text=True,
                                 timeout=120, check=True).stdout
        finally:
            shutil.rmtree(home, ignore_errors=True)
        for line in out.splitlines():
            name, ms = line.split()
            times.setdefault(name, []).append(float(ms))
    return times


def median(values):
    return statistics.median(values) if values else float("nan")


def print_pair(title, ours, theirs):
    """Our runs against the peer's of the same rounds: medians of each and
    the median of the per-round ratios (ours / peer)."""
    print("  %s:" % title)
    for index, label, unit in ((0, "window mapped", "ms "), (1, "resident     ", "MiB")):
        ratios = [o[index] / p[index] for o, p in zip(ours, theirs) if p[index] > 0]
        print("    %s  ours %7.1f %s   %s %7.1f %s   ratio %.2f (median of pairs)"
              % (label, median([r[index] for r in ours]), unit, PEER, median([r[index] for r in theirs]), unit,
                 median(ratios)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--config-tools", required=True, help="the settings tool program")
    parser.add_argument("--page-visits", help="the in-process page-visit program")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--work", default=tempfile.gettempdir())
    args = parser.parse_args()

    peer = ensure_tools()
    os.makedirs(args.work, exist_ok=True)
    display = Display(90 + os.getpid() % 100)
    ours_cmd = [args.config_tools, LAUNCH_TOKEN]
    # Who runs in each round: ours, the peer as shipped, the peer on our
    # drawing path (no OpenGL).
    contenders = [("ours", ours_cmd, None)]
    if peer:
        contenders += [("peer", [peer], None), ("peer-nogl", [peer], {"QT_XCB_GL_INTEGRATION": "none"})]
    results = {name: [] for name, _, _ in contenders}
    try:
        for run in range(args.runs):
            # Rotate who goes first, so none always finds a warm cache.
            shift = run % len(contenders)
            for name, command, extra_env in contenders[shift:] + contenders[:shift]:
                results[name].append(one_run(display, command, args.work, extra_env))
        visits = page_visits(display, args.page_visits, args.work, max(3, args.runs // 3)) if args.page_visits else {}
    finally:
        display.close()

    print("settings window, %d paired runs under Xvfb (medians)" % args.runs)
    print("  load average at the end: %.2f %.2f %.2f" % os.getloadavg())
    if not peer:
        print("  window mapped  ours %7.1f ms" % median([r[0] for r in results["ours"]]))
        print("  resident       ours %7.1f MiB" % median([r[1] for r in results["ours"]]))
        print("  (%s could not be installed: no peer figures)" % PEER)
    else:
        print_pair("as shipped (%s loads the system's OpenGL driver; ours draws without it)" % PEER,
                   results["ours"], results["peer"])
        print_pair("one drawing path (%s with QT_XCB_GL_INTEGRATION=none)" % PEER,
                   results["ours"], results["peer-nogl"])
    if visits:
        print("first visit of each page (click until painted, median / max of %d runs)" % len(
            next(iter(visits.values()))))
        for name, values in visits.items():
            print("  %-24s %6.1f ms / %6.1f ms" % (name, median(values), max(values)))


if __name__ == "__main__":
    main()
