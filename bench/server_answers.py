#!/usr/bin/env python3
"""Peak memory of the daemon's server client: a normal round against each
hostile answer; of the package downloads (the installation window's and
the daemon's update checker's): a 400 MiB package and an endless body,
against the same process idle; and of the cloud library's download and
the system library's increment download: a 128 MiB body, against the same
process idle; of the settings tool's delete of the server's user library:
an endless answer, against a normal one. Every download
also meets a gzip-encoded body (10 MB that inflate to 10 GiB).

Starts the fake product server (tests/fakeserver) with generated answers and
runs bench_serveranswers (bench_packagedownload for the window,
bench_wordlibdelete for the delete) once per case, each in a fresh home,
reading the run's peak resident memory from wait4(). A case passes when its
peak stays within 64 MiB of the first row of its kind (the normal round, the
normal answer or the idle process) and the old library is byte-identical
afterwards.

    server_answers.py --driver BUILD/bench/bench_serveranswers \\
        --window-driver BUILD/bench/bench_packagedownload \\
        --delete-driver BUILD/bench/bench_wordlibdelete \\
        --fakeserver tests/fakeserver/fakeserver.py --pki BUILD/pki
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
MARGIN_MIB = 64
GZIP_BYTES = 10 * 1024 * MIB


def start_server(args, work, scenario, name="server"):
    path = os.path.join(work, name + "-scenario.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    port_file = os.path.join(work, name + "-port")
    server = subprocess.Popen([
        sys.executable, args.fakeserver, "--cert", os.path.join(args.pki, "dev-server.pem"),
        "--key", os.path.join(args.pki, "dev-server.key"), "--scenario", path,
        "--log", os.path.join(work, name + "-requests.jsonl"), "--port-file", port_file, "--lifetime", "0"])
    for _ in range(200):
        if os.path.exists(port_file) and open(port_file).read().strip():
            return server, int(open(port_file).read())
        time.sleep(0.05)
    server.kill()
    raise SystemExit("the fake server did not start")


def run(args, work, op, prepare=None, driver=None):
    """(result code, peak RSS in MiB, seconds, home) of one driver run in a
    fresh home; `op` maps the home to the driver's arguments."""
    home = tempfile.mkdtemp(dir=work, prefix="home-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    os.makedirs(os.path.join(home, ".config", "fcitx-quillon", "wordlib"), exist_ok=True)
    if prepare:
        prepare(home)
    started = time.monotonic()
    child = subprocess.Popen([driver or args.driver, *op(home)], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.monotonic() - started
    code = out.decode().strip() or "exit %d" % os.waitstatus_to_exitcode(status)
    return code, usage.ru_maxrss / 1024.0, elapsed, home


def library_md5(prefix, fill, count):
    h = hashlib.md5(prefix.encode())
    block = fill.encode() * 65536
    left = count
    while left >= 65536:
        h.update(block)
        left -= 65536
    h.update(fill.encode() * left)
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--window-driver")
    parser.add_argument("--delete-driver")
    parser.add_argument("--fakeserver", required=True)
    parser.add_argument("--pki", required=True)
    args = parser.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(args.fakeserver)))
    import fakeserver

    work = tempfile.mkdtemp(prefix="bench-server-answers-")
    lib_prefix = "ULIB" + "h" * 3068   # a header's worth
    normal_count = 20 * MIB
    package_count = 400 * MIB - len("!<arch>\n")
    scenario = {
        "/json/normal": {"json": {"code": "200", "message": "ok", "result": {"update": "false"}}},
        "/json/huge": {"repeat": {"prefix": '{"code":"401","message":"', "fill": "x", "count": 300 * MIB,
                                  "suffix": '"}'}, "noLength": True},
        "/lib/normal": {"repeat": {"prefix": lib_prefix, "fill": "w", "count": normal_count}},
        "/lib/huge": {"repeat": {"prefix": lib_prefix, "fill": "w", "count": 600 * MIB}},
        "/lib/huge-unannounced": {"repeat": {"prefix": lib_prefix, "fill": "w", "count": 600 * MIB},
                                  "noLength": True},
        "/pkg/quillon_400.deb": {"repeat": {"prefix": "!<arch>\n", "fill": "p", "count": package_count}},
        "/pkg/quillon_endless.deb": {"repeat": {"fill": "p", "count": -1}},
        "/pkg/quillon_missing.deb": {"repeat": {"fill": "<html>", "count": -1}, "status": 404},
        "/gzip/quillon_gzip.deb": {"gzipZeros": GZIP_BYTES},
        "/inc/128": {"repeat": {"fill": "z", "count": 128 * MIB}},
        "/inc/small": {"zip": {"entries": [{"name": "1.blk", "size": MIB}]}},
    }
    server, port = start_server(args, work, scenario)
    base = "https://127.0.0.1:%d" % port
    old_library = b"OLD-LIBRARY" * 1000
    rows = []
    failed = False
    try:
        def case(kind, name, op, old=None, driver=None):
            """One run; `old` names a file (below the home) holding an old
            library that must come through byte-identical."""
            def prepare(home):
                if old:
                    path = os.path.join(home, old)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(old_library)
            code, peak, elapsed, home = run(args, work, op, prepare, driver)
            kept = None
            if old:
                with open(os.path.join(home, old), "rb") as f:
                    kept = f.read() == old_library
            rows.append((kind, name, code, peak, elapsed, kept))
            shutil.rmtree(home, ignore_errors=True)

        case("query", "normal answer", lambda h: ["envelope", base + "/json/normal"])
        case("query", "300 MiB JSON answer", lambda h: ["envelope", base + "/json/huge"])

        sys_uwl = ".config/fcitx-quillon/wordlib/sys.uwl"
        md5 = library_md5(lib_prefix, "w", normal_count)
        user = "user.uwl"
        for name, route in (("normal 20 MiB library", "/lib/normal"), ("600 MiB library", "/lib/huge"),
                            ("600 MiB, no length", "/lib/huge-unannounced"),
                            ("gzip, 10 MB inflating to 10 GiB", "/gzip/quillon_gzip.deb")):
            normal_round = route == "/lib/normal"
            case("system library", name, lambda h, r=route: ["full", base + r, md5],
                 None if normal_round else sys_uwl)
            case("user library", name, lambda h, r=route: ["user", base + r, os.path.join(h, user)],
                 None if normal_round else user)

        packages = (("400 MiB package", "/pkg/quillon_400.deb"), ("endless body, 200", "/pkg/quillon_endless.deb"),
                    ("endless body, 404", "/pkg/quillon_missing.deb"),
                    ("gzip, 10 MB inflating to 10 GiB", "/gzip/quillon_gzip.deb"))
        package_md5 = library_md5("!<arch>\n", "p", package_count)
        if args.window_driver:
            case("install window", "idle (shown)", lambda h: ["idle"], driver=args.window_driver)
            for name, route in packages:
                # Another digest: the window checks the package but never
                # starts the installer.
                case("install window", name, lambda h, r=route: ["window", base + r, "0" * 32],
                     driver=args.window_driver)
        case("update checker", "idle", lambda h: ["idle"])
        for name, route in packages:
            case("update checker", name, lambda h, r=route: ["package", base + r, package_md5])

        case("cloud library", "idle", lambda h: ["idle"])
        for name, route in (("normal 20 MiB library", "/lib/normal"), ("128 MiB body", "/inc/128"),
                            ("600 MiB, no length", "/lib/huge-unannounced"),
                            ("gzip, 10 MB inflating to 10 GiB", "/gzip/quillon_gzip.deb")):
            case("cloud library", name, lambda h, r=route: ["cloud", base + r],
                 None if route == "/lib/normal" else ".config/fcitx-quillon/wordlib/syscloud.uwl")

        case("increment", "idle", lambda h: ["idle"])
        for name, route in (("archive of 1 MiB", "/inc/small"), ("128 MiB body", "/inc/128"),
                            ("gzip, 10 MB inflating to 10 GiB", "/gzip/quillon_gzip.deb")):
            case("increment", name, lambda h, r=route: ["increment", base + r], sys_uwl)

        if args.delete_driver:
            # The delete's path is fixed: one server per answer.
            delete = "POST /manuapi/v1/dict/customDelete"
            for name, answer in (("normal answer", {"json": {"code": "200", "message": "ok"}}),
                                 ("endless answer", {"repeat": {"fill": "x", "count": -1}})):
                other, other_port = start_server(args, work, {delete: answer}, "delete-" + name.split()[0])
                try:
                    case("library delete", name, lambda h, p=other_port: ["delete", str(p)],
                         driver=args.delete_driver)
                finally:
                    other.terminate()
                    other.wait()

        archives = {
            "normal: 8 blocks of 1 MiB": [{"name": "%d.blk" % i, "size": MIB} for i in range(8)],
            "bomb: one 2 GiB entry": [{"name": "1.blk", "size": 2 * 1024 * MIB}],
            "entry larger than declared (1 GiB as 1 KiB)": [{"name": "1.blk", "size": 1024 * MIB,
                                                             "declaredSize": 1024}],
        }
        for name, entries in archives.items():
            path = os.path.join(work, "tmp.zip")
            with open(path, "wb") as f:
                f.write(fakeserver.zip_archive({"entries": entries}))
            target = tempfile.mkdtemp(dir=work, prefix="blocks-")
            code, peak, elapsed, home = run(args, work, lambda h: ["unzip", path, target])
            written = sum(os.path.getsize(os.path.join(target, n)) for n in os.listdir(target))
            rows.append(("block archive", name + " (%d MiB written)" % (written // MIB), code, peak, elapsed, None))
            shutil.rmtree(target, ignore_errors=True)
            shutil.rmtree(home, ignore_errors=True)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)

    order = {}
    for row in rows:
        order.setdefault(row[0], len(order))
    rows.sort(key=lambda row: order[row[0]])
    normal = {}
    print("%-16s %-48s %8s %10s %8s %s" % ("kind", "answer", "result", "peak MiB", "seconds", "verdict"))
    for kind, name, code, peak, elapsed, kept in rows:
        verdict = ""
        if kind not in normal:
            normal[kind] = peak
            verdict = "baseline"
        else:
            ok = peak <= normal[kind] + MARGIN_MIB and kept is not False
            failed |= not ok
            verdict = ("ok" if ok else "FAILED") + ("" if kept is None else (", old library kept" if kept
                                                                             else ", old library CHANGED"))
        print("%-16s %-48s %8s %10.1f %8.1f %s" % (kind, name, code, peak, elapsed, verdict))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
