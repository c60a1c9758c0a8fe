#!/usr/bin/env python3
"""Times the word-library programs on large generated libraries.

Generates annotated word lists of 200k, 209k and 1M words (seeded, so every
run uses the same words), builds libraries from them with quillon-wl-tool,
and times as whole processes: -import and -export of quillon-wl-tool, and the
merge form, -getIncrement and -remove-dumplicate of quillon-merge-wordlib.
On the same 209k-word list it times Debian's libime_pinyindict (package
libime-bin, installed here when missing) building its binary dictionary from
text and dumping it back, as the peer for -import and -export.

Then, with --text-commands (or alone with --text-commands-only), the text
commands of quillon-wl-tool on 200k and 1M words, each against a peer doing
the same work in the same run on the same words: -to-import-format, -append
and -create of plain words against an annotator (a small script over the
tool's own reading table, giving each character its first reading) followed
by libime_pinyindict; -export-only-word against libime_pinyindict -d; and
-append-txt-to-uwl of a Sogou text list against libime_pinyindict alone.
-append of 3M lines that are all refused runs beside -append of a list of
the same size whose lines all land (peak memory and time). The 1M-word
-append of plain words runs again on real words: pairs of the
words of Debian's libime dictionary (package libime-data, installed here when
missing), longer than the generated ones and with many polyphones.

Prints one table: our time, the peer's time where there is one, their ratio,
and the peak memory above the program's own start-up footprint relative to
the size of the libraries involved; then the scaling from 200k to 1M words
and the targets.

    wordlib_bench.py --bin-dir BUILD/stage/usr/bin [--work DIR] [--repeat N]
    wordlib_bench.py --wl-tool PATH --merge-tool PATH ...
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SIZES = {"200k": 200_000, "209k": 209_000, "1M": 1_000_000}
HEADER = "名称=基准词库\n作者=bench\n编辑=1\n\n"


# ---------------------------------------------------------------- word lists

def load_readings(data_dir):
    """Characters with one reading in the tool's hanzi table."""
    chars = []
    with open(os.path.join(data_dir, "file_des"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) != 2:
                continue
            reading = parts[1].strip("()")
            if "," in reading or not reading.isalpha() or not reading.isascii():
                continue
            # u-umlaut after l and n written as v, the form both tools read
            if reading in ("lue", "nue"):
                reading = reading[0] + "ve"
            chars.append((chr(int(parts[0], 16)), reading))
    return chars


def make_words(chars, count, seed, taken=None):
    """`count` distinct words of 2 to 4 characters. Characters are drawn with a
    skewed weight, so some first syllables are common, as in real lists."""
    rng = random.Random(seed)
    weights = [1.0 / (10 + i) for i in range(len(chars))]
    order = list(range(len(chars)))
    rng.shuffle(order)
    pool = [chars[i] for i in order]
    cumulative = []
    total = 0.0
    for w in weights:
        total += w
        cumulative.append(total)
    words = {}
    taken = taken or set()
    while len(words) < count:
        n = rng.choice((2, 2, 2, 2, 3, 3, 4))
        picked = [pool[_bisect(cumulative, rng.random() * total)] for _ in range(n)]
        word = "".join(c for c, _ in picked)
        if word in words or word in taken:
            continue
        words[word] = ("'".join(r for _, r in picked), rng.randint(1, 100_000))
    return words


def _bisect(cumulative, x):
    lo, hi = 0, len(cumulative) - 1
    while lo < hi:
        mid = (lo + hi) // 2
        if cumulative[mid] < x:
            lo = mid + 1
        else:
            hi = mid
    return lo


# Debian's libime dictionary (package libime-data): real words with their
# pinyin, dumped to text by the peer.
LIBIME_DICTIONARY = "/usr/share/libime/sc.dict"


def ensure_dictionary(peer):
    if not os.path.exists(LIBIME_DICTIONARY):
        print("libime dictionary missing: installing libime-data", file=sys.stderr)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        try:
            subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "libime-data"], check=True,
                           env=env, stdout=subprocess.DEVNULL)
        except (OSError, subprocess.CalledProcessError) as e:
            print("could not install libime-data: %s" % e, file=sys.stderr)
    return peer and os.path.exists(LIBIME_DICTIONARY)


def dictionary_words(peer, work):
    """The dictionary's words of 2 to 6 hanzi with their pinyin."""
    dump = os.path.join(work, "libime_words.txt")
    subprocess.run([peer, "-d", LIBIME_DICTIONARY, dump], check=True, stdout=subprocess.DEVNULL)
    words = []
    with open(dump, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2 or not 2 <= len(parts[0]) <= 6:
                continue
            if all("\u4e00" <= c <= "\u9fa5" for c in parts[0]) and parts[1].count("'") == len(parts[0]) - 1:
                words.append((parts[0], parts[1]))
    os.remove(dump)
    return words


def make_pairs(words, count, seed):
    """`count` distinct words, each two of the dictionary's words one after
    the other, at most 8 hanzi (what the tool keeps of an added word)."""
    rng = random.Random(seed)
    pairs = {}
    while len(pairs) < count:
        (a, pa), (b, pb) = rng.choice(words), rng.choice(words)
        if len(a) + len(b) <= 8 and a + b not in pairs:
            pairs[a + b] = (pa + "'" + pb, rng.randint(1, 100_000))
    return pairs


def write_list(path, items):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for word, (pinyin, freq) in items:
            f.write("%s %s %d\n" % (word, pinyin, freq))


def write_plain(path, items, with_freq=False):
    """An annotated word list of plain words (the annotator finds the
    pinyin), or words followed by a frequency for -to-import-format."""
    with open(path, "w", encoding="utf-8") as f:
        for word, (_, freq) in items:
            f.write("%s%d\n" % (word, freq + 1000) if with_freq else word + "\n")


def write_sogou(path, items):
    with open(path, "w", encoding="utf-8") as f:
        for word, (pinyin, _) in items:
            f.write("'%s %s\n" % (pinyin, word))


def annotate(data_dir, source, destination):
    """The peer's annotator: each character its first reading; a trailing
    frequency is kept, else 0."""
    first = {}
    with open(os.path.join(data_dir, "file_des"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2:
                first[chr(int(parts[0], 16))] = parts[1].strip("()").split(",")[0]
    with open(source, encoding="utf-8") as f, open(destination, "w", encoding="utf-8") as out:
        for line in f:
            line = line.strip()
            word = line.rstrip("0123456789")
            freq = line[len(word):] or "0"
            try:
                out.write("%s %s %s\n" % (word, "'".join(first[c] for c in word), freq))
            except KeyError:
                pass


def write_peer_list(path, items):
    with open(path, "w", encoding="utf-8") as f:
        for word, (pinyin, freq) in items:
            f.write("%s %s 0\n" % (word, pinyin))


# ---------------------------------------------------------------- running

class Run:
    def __init__(self, seconds, peak_kib, status, out):
        self.seconds, self.peak_kib, self.status, self.out = seconds, peak_kib, status, out


def run(argv, cwd):
    """One whole process: wall time, peak resident memory (KiB), exit status."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return Run(seconds, usage.ru_maxrss, proc.returncode, out)


def timed(argv, cwd, repeat, prepare=None):
    """The median of `repeat` runs (prepare() before each)."""
    runs = []
    for _ in range(repeat):
        if prepare:
            prepare()
        runs.append(run(argv, cwd))
    runs.sort(key=lambda r: r.seconds)
    return runs[len(runs) // 2]


def ensure_peer():
    tool = shutil.which("libime_pinyindict")
    if tool:
        return tool
    print("libime_pinyindict missing: installing libime-bin", file=sys.stderr)
    try:
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "libime-bin"], check=True, env=env,
                       stdout=subprocess.DEVNULL)
    except (OSError, subprocess.CalledProcessError) as e:
        print("could not install libime-bin: %s" % e, file=sys.stderr)
    return shutil.which("libime_pinyindict")


# ---------------------------------------------------------------- benchmark

def generate(data_dir, work):
    """Writes every word list into `work`. Runs in a process of its own: a
    child's peak memory counts the memory of the process it was forked from,
    so the timing process must stay small."""
    chars = load_readings(data_dir)
    print("generating word lists (%d single-reading characters) in %s" % (len(chars), work), file=sys.stderr)
    for name, n in SIZES.items():
        a = make_words(chars, n, seed=n)
        # b: half of a with other frequencies, half new words.
        shared = list(a.items())[: n // 2]
        fresh = make_words(chars, n - len(shared), seed=n + 1, taken=set(a))
        b = [(w, (p, f + 7)) for w, (p, f) in shared] + list(fresh.items())
        random.Random(n + 2).shuffle(b)
        # d: 90% distinct words, the last tenth of the lines repeats earlier ones.
        distinct = list(a.items())[: n - n // 10]
        d = distinct + random.Random(n + 3).sample(distinct, n // 10)
        for key, items in (("a", list(a.items())), ("b", b), ("d", d)):
            write_list(os.path.join(work, "%s_%s.txt" % (key, name)), items)
        if name == "209k":
            write_peer_list(os.path.join(work, "peer_209k.txt"), a.items())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin-dir", help="directory of quillon-wl-tool and quillon-merge-wordlib")
    parser.add_argument("--wl-tool", help="path of quillon-wl-tool (instead of --bin-dir)")
    parser.add_argument("--merge-tool", help="path of quillon-merge-wordlib (instead of --bin-dir)")
    parser.add_argument("--data-dir", default=os.path.join(here, "..", "tools", "wl-tool", "data"))
    parser.add_argument("--work", help="scratch directory (default: a temporary one, removed afterwards)")
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement; the median counts")
    parser.add_argument("--text-commands", action="store_true", help="also time the text commands")
    parser.add_argument("--text-commands-only", action="store_true", help="time only the text commands")
    parser.add_argument("--generate-only", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--generate-text-only", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--generate-real-only", metavar="PEER", help=argparse.SUPPRESS)
    parser.add_argument("--annotate", nargs=2, metavar=("SOURCE", "DESTINATION"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.generate_only:
        generate(args.data_dir, args.work)
        return 0
    if args.generate_text_only:
        generate_text(args.data_dir, args.work)
        return 0
    if args.generate_real_only:
        generate_real(args.generate_real_only, args.work)
        return 0
    if args.annotate:
        annotate(args.data_dir, *args.annotate)
        return 0

    if not args.bin_dir and not (args.wl_tool and args.merge_tool):
        parser.error("give --bin-dir, or --wl-tool and --merge-tool")
    wltool = os.path.abspath(args.wl_tool or os.path.join(args.bin_dir, "quillon-wl-tool"))
    merge = os.path.abspath(args.merge_tool or os.path.join(args.bin_dir, "quillon-merge-wordlib"))
    for program in (wltool, merge):
        if not os.access(program, os.X_OK):
            sys.exit("missing program: %s" % program)
    work = args.work or tempfile.mkdtemp(prefix="wordlib-bench-")
    os.makedirs(work, exist_ok=True)
    env_note = "%d CPUs, repeat %d (median)" % (os.cpu_count(), args.repeat)
    if args.text_commands_only:
        ok = text_commands(args, wltool, work, env_note)
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
        return 0 if ok else 1

    subprocess.run([sys.executable, os.path.abspath(__file__), "--wl-tool", wltool, "--merge-tool", merge,
                    "--data-dir", args.data_dir, "--work", work, "--generate-only"], check=True)

    def path(name):
        return os.path.join(work, name)

    load_before = os.getloadavg()[0]
    base_wl = run([wltool], work).peak_kib
    base_merge = run([merge], work).peak_kib
    rows = []  # (operation, size, ours, peer, ratio, memory)

    def size_mib(*names):
        return sum(os.path.getsize(path(n)) for n in names) / (1 << 20)

    def record(op, size, r, base, lib_mib, peer=None):
        mem = max(0, r.peak_kib - base) / 1024.0
        rows.append((op, size, r.seconds, peer.seconds if peer else None, mem, lib_mib, r.status))

    results = {}
    for name in SIZES:
        for key in ("a", "b", "d"):
            r = timed([wltool, "-import", path("%s_%s.txt" % (key, name)), path("%s_%s.uwl" % (key, name))], work,
                      args.repeat if key == "a" else 1)
            if key == "a":
                results[("import", name)] = r
                record("-import", name, r, base_wl, size_mib("a_%s.uwl" % name))
        r = timed([wltool, "-export", path("a_%s.uwl" % name), path("a_%s.out.txt" % name)], work, args.repeat)
        results[("export", name)] = r
        record("-export", name, r, base_wl, size_mib("a_%s.uwl" % name))

        r = timed([merge, path("a_%s.uwl" % name), path("b_%s.uwl" % name), path("m_%s.uwl" % name)], work,
                  args.repeat)
        results[("merge", name)] = r
        record("merge (a + b)", name, r, base_merge, size_mib("a_%s.uwl" % name, "b_%s.uwl" % name))

        r = timed([merge, "-getIncrement", path("a_%s.uwl" % name), path("b_%s.uwl" % name),
                   path("i_%s.uwl" % name)], work, args.repeat)
        results[("increment", name)] = r
        record("-getIncrement", name, r, base_merge, size_mib("a_%s.uwl" % name, "b_%s.uwl" % name))

        r = timed([merge, "-remove-dumplicate", path("d_%s.uwl" % name), path("r_%s.uwl" % name)], work,
                  args.repeat)
        results[("dedup", name)] = r
        record("-remove-dumplicate", name, r, base_merge, size_mib("d_%s.uwl" % name))

    peer = ensure_peer()
    peer_import = peer_export = None
    if peer:
        peer_import = timed([peer, path("peer_209k.txt"), path("peer_209k.dict")], work, args.repeat)
        peer_export = timed([peer, "-d", path("peer_209k.dict"), path("peer_209k.out.txt")], work, args.repeat)
    for i, row in enumerate(rows):
        if row[1] == "209k" and row[0] == "-import" and peer_import:
            rows[i] = row[:3] + (peer_import.seconds,) + row[4:]
        if row[1] == "209k" and row[0] == "-export" and peer_export:
            rows[i] = row[:3] + (peer_export.seconds,) + row[4:]

    print()
    print("word-library benchmark (%s; load average %.2f before, %.2f after)" % (env_note, load_before,
                                                                               os.getloadavg()[0]))
    print("%-20s %-5s %10s %10s %7s %10s %9s %6s" % ("operation", "words", "ours s", "peer s", "ratio",
                                                     "mem MiB", "libs MiB", "mem/x"))
    for op, size, ours, theirs, mem, libs, status in rows:
        ratio = "%7.2f" % (ours / theirs) if theirs else "%7s" % "-"
        print("%-20s %-5s %10.3f %10s %s %10.1f %9.1f %6.2f" % (
            op, size, ours, "%10.3f" % theirs if theirs else "%10s" % "-", ratio, mem, libs,
            mem / libs if libs else 0.0))
    print("(peer: libime_pinyindict text -> binary for -import, -d binary -> text for -export, same 209k words;"
          " mem: peak RSS above the program's start-up footprint; mem/x: that over the libraries' size)")

    print()
    print("scaling 200k -> 1M (target <= 6x):")
    scaling_ok = True
    for op in ("import", "export", "merge", "increment", "dedup"):
        f = results[(op, "1M")].seconds / results[(op, "200k")].seconds
        scaling_ok &= f <= 6.0
        print("  %-10s %5.2fx" % (op, f))

    checks = [
        ("-import no slower than libime_pinyindict (209k)",
         peer_import is not None and results[("import", "209k")].seconds <= peer_import.seconds),
        ("-export no slower than libime_pinyindict -d (209k)",
         peer_export is not None and results[("export", "209k")].seconds <= peer_export.seconds),
        ("merge of 209k into 209k under 0.5 s", results[("merge", "209k")].seconds < 0.5),
        ("duplicate removal of 1M under 3 s", results[("dedup", "1M")].seconds < 3.0),
        ("1M at most 6x of 200k for every operation", scaling_ok),
        ("peak memory under 4x the libraries", all(mem < 4 * libs for _, _, _, _, mem, libs, _ in rows)),
    ]
    print()
    print("targets:")
    for text, ok in checks:
        print("  [%s] %s" % ("ok" if ok else "MISSED", text))
    text_ok = text_commands(args, wltool, work, env_note) if args.text_commands else True
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if all(ok for _, ok in checks) and text_ok else 1


# ---------------------------------------------------------------- text commands

TEXT_SIZES = {"200k": 200_000, "1M": 1_000_000}


def _mine_and_peer(mine, theirs):
    """The columns of a row after its command and size."""
    return mine.seconds, theirs[0], mine.peak_kib / 1024.0, theirs[1] / 1024.0, mine.status


def generate_text(data_dir, work):
    # Hanzi only: the annotator refuses other characters of the table (〇).
    chars = [(c, r) for c, r in load_readings(data_dir)
             if "\u4e00" <= c <= "\u9fa5" or "\u3400" <= c <= "\u4db5"]
    for name, n in TEXT_SIZES.items():
        items = list(make_words(chars, n, seed=n + 10).items())
        write_list(os.path.join(work, "t_%s.txt" % name), items)
        write_plain(os.path.join(work, "plain_%s.txt" % name), items)
        write_plain(os.path.join(work, "freq_%s.txt" % name), items, with_freq=True)
        write_sogou(os.path.join(work, "sogou_%s.txt" % name), items)
        write_peer_list(os.path.join(work, "tpeer_%s.txt" % name), items)
    generate_refused(data_dir, work)


REFUSED_LINES = 3_000_000


def generate_refused(data_dir, work):
    """Two lists of the same size in lines and bytes: three-hanzi words that
    all land, and the same words with the last hanzi replaced by "1x1",
    which the annotation refuses line by line."""
    chars = [c for c, _ in load_readings(data_dir) if "\u4e00" <= c <= "\u9fa5"]
    rng = random.Random(REFUSED_LINES)
    words = set()
    while len(words) < REFUSED_LINES:
        words.add(rng.choice(chars) + rng.choice(chars) + rng.choice(chars))
    with open(os.path.join(work, "good_3M.txt"), "w", encoding="utf-8") as good, \
            open(os.path.join(work, "refused_3M.txt"), "w", encoding="utf-8") as refused:
        for word in words:
            good.write(word + "\n")
            refused.write(word[:2] + "1x1\n")


def generate_real(peer, work):
    """The 1M-word lists of real words (pairs of the dictionary's words)."""
    items = list(make_pairs(dictionary_words(peer, work), TEXT_SIZES["1M"], seed=46).items())
    write_list(os.path.join(work, "t_real_1M.txt"), items)
    write_plain(os.path.join(work, "plain_real_1M.txt"), items)


def text_commands(args, wltool, work, env_note):
    """Ours against the peer, same words, same run; returns whether every
    target was met (at most the peer's time, peak under 100 MiB at 1M)."""
    subprocess.run([sys.executable, os.path.abspath(__file__), "--data-dir", args.data_dir, "--work", work,
                    "--generate-text-only"], check=True)
    peer = ensure_peer()
    if not peer:
        print("no libime_pinyindict: text commands not compared", file=sys.stderr)
        return False
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))
    os.makedirs(env["XDG_CACHE_HOME"], exist_ok=True)

    def path(name):
        return os.path.join(work, name)

    def ours(argv, fresh=()):
        def prepare():
            for name in fresh:
                for suffix in ("", ".bak"):
                    if os.path.exists(path(name) + suffix):
                        os.remove(path(name) + suffix)
        runs = []
        for _ in range(args.repeat):
            prepare()
            start = time.perf_counter()
            proc = subprocess.Popen([wltool] + argv, cwd=work, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            _, status, usage = os.wait4(proc.pid, 0)
            runs.append(Run(time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status), b""))
        runs.sort(key=lambda r: r.seconds)
        return runs[len(runs) // 2]

    def chain(steps):
        """The peer's steps one after another: total time, largest peak."""
        runs = []
        for _ in range(args.repeat):
            seconds, peak = 0.0, 0
            for argv in steps:
                r = run(argv, work)
                seconds += r.seconds
                peak = max(peak, r.peak_kib)
            runs.append((seconds, peak))
        runs.sort()
        return runs[len(runs) // 2]

    annotator = [sys.executable, os.path.abspath(__file__), "--data-dir", args.data_dir, "--annotate"]
    real = ensure_dictionary(peer)
    if real:
        # In a process of its own, as the other lists (see generate()).
        subprocess.run([sys.executable, os.path.abspath(__file__), "--data-dir", args.data_dir, "--work", work,
                        "--generate-real-only", peer], check=True)
    else:
        print("no libime dictionary: the real-word rows are left out", file=sys.stderr)
    load_before = os.getloadavg()[0]
    rows = []
    for name in TEXT_SIZES:
        r = ours(["-import", path("t_%s.txt" % name), path("t_%s.uwl" % name)])
        cases = [
            ("-to-import-format", ours(["-to-import-format", path("freq_%s.txt" % name), path("fi_%s.txt" % name)]),
             chain([annotator + [path("freq_%s.txt" % name), path("pa_%s.txt" % name)],
                    [peer, path("pa_%s.txt" % name), path("pa_%s.dict" % name)]])),
            ("-append (plain words)",
             ours(["-append", path("plain_%s.txt" % name), path("ap_%s.uwl" % name)], ["ap_%s.uwl" % name]),
             chain([annotator + [path("plain_%s.txt" % name), path("pp_%s.txt" % name)],
                    [peer, path("pp_%s.txt" % name), path("pp_%s.dict" % name)]])),
            ("-create", ours(["-create", path("plain_%s.txt" % name), path("cr_%s.uwl" % name), "n", "a"]),
             chain([annotator + [path("plain_%s.txt" % name), path("pp_%s.txt" % name)],
                    [peer, path("pp_%s.txt" % name), path("pp_%s.dict" % name)]])),
            ("-export-only-word", ours(["-export-only-word", path("t_%s.uwl" % name), path("eo_%s.txt" % name)]),
             chain([[peer, path("tpeer_%s.txt" % name), path("tpeer_%s.dict" % name)]]) and
             chain([[peer, "-d", path("tpeer_%s.dict" % name), path("tpeer_%s.out" % name)]])),
            ("-append-txt-to-uwl (Sogou)",
             ours(["-append-txt-to-uwl", path("sogou_%s.txt" % name), path("at_%s.uwl" % name)],
                  ["at_%s.uwl" % name]),
             chain([[peer, path("tpeer_%s.txt" % name), path("tpeer_%s.dict" % name)]])),
        ]
        for op, mine, theirs in cases:
            rows.append((op, name, mine.seconds, theirs[0], mine.peak_kib / 1024.0, theirs[1] / 1024.0,
                         mine.status))

    # The same 1M plain words made of real words: longer than the generated
    # ones, and many with a character of several readings, which the
    # annotator refuses and lists.
    if real:
        ours(["-import", path("t_real_1M.txt"), path("t_real_1M.uwl")])
        rows.append(("-append (plain words, real)",
                     "1M", *_mine_and_peer(
                         ours(["-append", path("plain_real_1M.txt"), path("apr_1M.uwl")], ["apr_1M.uwl"]),
                         chain([annotator + [path("plain_real_1M.txt"), path("ppr_1M.txt")],
                                [peer, path("ppr_1M.txt"), path("ppr_1M.dict")]]))))
        print("real-word library: %.1f MB" % (os.path.getsize(path("t_real_1M.uwl")) / 1e6))

    # Two words into the 1M-word library, against a plain copy of that
    # library, paired: each of our runs is followed by a copy.
    with open(path("two.txt"), "w", encoding="utf-8") as f:
        f.write("银行hang\n长chang城\n")
    mine_runs, copy_runs = [], []
    for _ in range(max(args.repeat, 5)):
        shutil.copyfile(path("t_1M.uwl"), path("a2_1M.uwl"))
        for suffix in (".bak",):
            if os.path.exists(path("a2_1M.uwl") + suffix):
                os.remove(path("a2_1M.uwl") + suffix)
        start = time.perf_counter()
        proc = subprocess.Popen([wltool, "-append", path("two.txt"), path("a2_1M.uwl")], cwd=work, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        mine_runs.append(Run(time.perf_counter() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status), b""))
        copy_runs.append(run(["cp", path("t_1M.uwl"), path("copy_1M.uwl")], work))
    mine_runs.sort(key=lambda r: r.seconds)
    copy_runs.sort(key=lambda r: r.seconds)
    two = mine_runs[len(mine_runs) // 2]
    copy = copy_runs[len(copy_runs) // 2]
    rows.append(("-append 2 words into 1M", "1M", two.seconds, copy.seconds, two.peak_kib / 1024.0,
                 copy.peak_kib / 1024.0, two.status))

    # 3M lines that are all refused, beside a list of the same size whose
    # lines all land: the refused lines are listed in the error file, never
    # kept in memory.
    refused = ours(["-append", path("refused_3M.txt"), path("rf_3M.uwl")], ["rf_3M.uwl"])
    good = ours(["-append", path("good_3M.txt"), path("gd_3M.uwl")], ["gd_3M.uwl"])
    rows.append(("-append (3M refused lines)", "3M", refused.seconds, good.seconds, refused.peak_kib / 1024.0,
                 good.peak_kib / 1024.0, refused.status))

    print()
    # Other work on the machine shows in the figures: the 1-minute load
    # average as the runs started and as they ended.
    print("text commands (%s; load average %.2f before, %.2f after)" % (env_note, load_before, os.getloadavg()[0]))
    print("%-28s %-5s %9s %9s %7s %11s %11s" % ("command", "words", "ours s", "peer s", "ratio", "ours MiB",
                                               "peer MiB"))
    ok = True
    for op, size, mine, theirs, mem, peer_mem, status in rows:
        ratio = mine / theirs if theirs else float("inf")
        # The two-word append is measured against a copy by its own targets
        # below; the real-word row is there for its memory: on its many
        # polyphones the peer's annotator takes the first reading where we
        # refuse and list the line, so their times are not the same work.
        if not op.startswith("-append 2 words") and not op.endswith("real)") and not op.endswith("refused lines)"):
            ok &= ratio <= 1.0 and (size != "1M" or mem < 100)
        expected = (0, 1, 255) if op.endswith("refused lines)") else (0, 1)
        print("%-28s %-5s %9.3f %9.3f %7.2f %11.1f %11.1f%s" % (op, size, mine, theirs, ratio, mem, peer_mem,
                                                                "" if status in expected else "  (exit %d)" % status))
    print("(peer: annotator + libime_pinyindict, libime_pinyindict alone, cp of the library, or for the refused"
          " lines the same command on a list of the same size whose lines all land; MiB: peak resident memory)")
    print("targets: at most the peer's time, peak under 100 MiB at 1M: %s" % ("met" if ok else "MISSED"))

    def row(op, size="1M"):
        return next(r for r in rows if r[0] == op and r[1] == size)

    checks = [
        ("-append of 2 words into 1M at most 0.25 s", two.seconds <= 0.25),
        ("-append of 2 words into 1M at most 8x a copy of the library", two.seconds <= 8 * copy.seconds),
        ("-append of 1M plain words peak at most 64 MiB", row("-append (plain words)")[4] <= 64),
    ] + ([
        ("-append of 1M plain real words peak at most 64 MiB", row("-append (plain words, real)")[4] <= 64),
    ] if real else []) + [
        ("-create of 1M plain words peak at most 64 MiB", row("-create")[4] <= 64),
        ("-append of 3M refused lines peak at most 64 MiB", row("-append (3M refused lines)", "3M")[4] <= 64),
        ("-append of 3M refused lines at most 1.25x the same size all landing",
         row("-append (3M refused lines)", "3M")[2] <= 1.25 * row("-append (3M refused lines)", "3M")[3]),
        ("-append-txt-to-uwl at 1M at most 0.6x its peer",
         row("-append-txt-to-uwl (Sogou)")[2] <= 0.6 * row("-append-txt-to-uwl (Sogou)")[3]),
    ]
    for text, met in checks:
        print("  [%s] %s" % ("ok" if met else "MISSED", text))
    return ok and all(met for _, met in checks)


if __name__ == "__main__":
    sys.exit(main())
