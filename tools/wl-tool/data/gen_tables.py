#!/usr/bin/env python3
"""Generate the hanzi reading tables of the word-library tool.

Writes two files beside this script (or into --out-dir):

  file_des     every character the tool knows, with all its readings
  dy_default   the polyphones that get a reading without being annotated;
               the first syllable of a line is the reading they get

Both files are plain ASCII, LF line ends, sorted by code point, one line per
character:  "XXXX  (r1,r2,...)"  with toneless lower-case syllables, "v" for
u-umlaut and "e^" for e-circumflex.

Inputs (Debian packages, needed only to re-run this script):
  unicode-data            /usr/share/unicode/Unihan_*.txt.bz2
  rime-data-pinyin-simp   /usr/share/rime-data/pinyin_simp.dict.yaml

Re-run:  python3 gen_tables.py      (then review the diff and commit)
The output depends only on the input files: same inputs, same bytes.
"""

import argparse
import bz2
import collections
import os
import re
import sys
import unicodedata

URO_FIRST, URO_LAST = 0x4E00, 0x9FA5
IDEOGRAPHIC_ZERO = 0x3007

# Size of the tables: U+3007 plus this many characters of U+4E00..U+9FA5;
# the rest, the rarest ones, stay out.
URO_KEPT = 20377
# How many characters get 2, 3, 4, 5 and 6 readings; all others get one.
POLYPHONE_LEVELS = {6: 3, 5: 1, 4: 7, 3: 89, 2: 1151}
DEFAULT_COUNT = 408
# Longest line; the tool reads lines of up to 99 bytes.
MAX_LINE = 34
# Default lines whose first reading is not the first of the reading table.
DEFAULTS_REORDERED = 27
# A polyphone gets a default reading only when that reading carries at least
# this share of the character's usage weight: guessing must rarely be wrong.
DEFAULT_MIN_SHARE = 0.9

# Rows that must come out exactly like this.
FIXED_READINGS = {
    0x3007: "ling",
    0x4E2D: "zhong",
    0x884C: "xing,hang,heng",
    0x7EFF: "lv,lu",
    0x5973: "nv,ru",
    0x4E50: "le,yue",
    0x6B38: "e^,ai",
    0x8A92: "e^",
    0x8BF6: "ei,ai,e^",
    0x8457: "zhu,zhe,zhao,zi,zhuo",
    0x7ED9: "ji,gei",
    0x8C01: "shei,shui",
    0x8FD9: "zhei,zhe",
    0x90A3: "nei,na",
    0x4FE9: "liang,lia",
    0x63D0: "ti,di",
}
FIXED_DEFAULTS = {
    0x7ED9: "gei,ji",
    0x8C01: "shui,shei",
    0x8FD9: "zhe,zhei",
    0x90A3: "na,nei",
    0x4FE9: "lia,liang",
    0x63D0: "ti,di,shi",
}
# Common polyphones whose readings are too evenly used to guess one.
NO_DEFAULT = {0x884C, 0x4E50}
# Characters of the settings tool's own examples ("快乐le每一天",
# "没mei精打采；神出鬼没mo", 你好, 中国人民, 银行hang, 西安): they must read
# without annotation, and 没 must need one.
SINGLE_READING = "中国银西安你好人民华快每一天精打采神出鬼"
MULTI_READING = "没"

# Rows of the tool's syllable table. Bare initials, the j/q/x/y + v
# spellings and the fuzzy-only syllables are no readings of a character.
SYLLABLE_ROWS = """
a ai an ang ao b ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo
bu c ca cai can cang cao ce cen ceng ch cha chai chan chang chao che chen cheng
chi chong chou chu chua chuai chuan chuang chui chun chuo ci cong cou cu cua
cuai cuan cuang cui cun cuo d da dai dan dang dao de dei den deng di dia dian
diao die din ding diu dong dou du duan dui dun duo e ei en eng er f fa fan fang
fei fen feng fiao fo fou fu g ga gai gan gang gao ge gei gen geng gong gou gu
gua guai guan guang gui gun guo h ha hai han hang hao he hei hen heng hong hou
hu hua huai huan huang hui hun huo j ji jia jian jiang jiao jie jin jing jiong
jiu ju juan jue jun jv jve k ka kai kan kang kao ke kei ken keng kong kou ku
kua kuai kuan kuang kui kun kuo l la lai lan lang lao le lei len leng li lia
lian liang liao lie lin ling liu lo long lou lu luan lue lun luo lv lve m ma
mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu n na
nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nou
nu nuan nue nun nuo nv nve o ou p pa pai pan pang pao pei pen peng pi pian
piao pie pin ping po pou pu q qi qia qian qiang qiao qie qin qing qiong qiu qu
quan que qun qv qve r ran rang rao re ren reng ri rong rou ru ruan rui run ruo
s sa sai san sang sao se sei sen seng sh sha shai shan shang shao she shei shen
sheng shi shong shou shu shua shuai shuan shuang shui shun shuo si song sou su
sua suai suan suang sui sun suo t ta tai tan tang tao te tei ten teng ti tian
tiao tie tin ting tong tou tu tuan tui tun tuo w wa wai wan wang wei wen weng
wo wu x xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun xv xve y
ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun yv yve z za zai zan
zang zao ze zei zen zeng zh zha zhai zhan zhang zhao zhe zhei zhen zheng zhi
zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zua zuai
zuan zuang zui zun zuo
""".split()
NOT_A_READING = set(
    "b c ch d f g h j k l m n p q r s sh t w x y z zh".split()
    + "jv jve lve nve qv qve xv xve yv yve".split()
    + "zua zuai zuang cua cuai cuang sei sua suai suang len ten din tin shong".split()
)
READINGS = set(SYLLABLE_ROWS) - NOT_A_READING

MODERN_FIELDS = ("kMandarin", "kHanyuPinlu", "kTGHZ2013", "kXHC1983")
ALL_FIELDS = MODERN_FIELDS + ("kHanyuPinyin",)


def plain_syllable(marked):
    """Toneless spelling of a tone-marked syllable; None when it is no reading."""
    text = unicodedata.normalize("NFD", marked)
    text = text.replace("u\u0308", "v").replace("e\u0302", "e^")
    text = "".join(ch for ch in text if not unicodedata.combining(ch)).lower()
    # lüe/nüe are written like jue/xue, the spelling the library's text
    # form gives them.
    text = {"lve": "lue", "nve": "nue"}.get(text, text)
    return text if text in READINGS else None


def open_text(path):
    if os.path.exists(path):
        return open(path, encoding="utf-8")
    return bz2.open(path + ".bz2", "rt", encoding="utf-8")


def unihan_records(path):
    with open_text(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t")
            yield int(code[2:], 16), field, value


def wanted(cp):
    return URO_FIRST <= cp <= URO_LAST or cp == IDEOGRAPHIC_ZERO


def load_unihan_readings(unihan_dir):
    """cp -> field -> [(syllable, pinlu count)] in the order of the source."""
    out = collections.defaultdict(lambda: collections.defaultdict(list))
    for cp, field, value in unihan_records(os.path.join(unihan_dir, "Unihan_Readings.txt")):
        if field not in ALL_FIELDS or not wanted(cp):
            continue
        if field == "kHanyuPinlu":
            items = [(m.group(1), int(m.group(2))) for m in re.finditer(r"(\S+?)\((\d+)\)", value)]
        elif field == "kMandarin":
            items = [(r, 0) for r in value.split()]
        else:
            items = [(r, 0) for entry in value.split() for r in entry.split(":", 1)[1].split(",")]
        for marked, count in items:
            syllable = plain_syllable(marked)
            if syllable:
                out[cp][field].append((syllable, count))
    return out


def load_unihan_property(unihan_dir, filename, field):
    values = {}
    for cp, f, value in unihan_records(os.path.join(unihan_dir, filename)):
        if f == field and wanted(cp):
            values[cp] = value
    return values


def load_rime_weights(path):
    """cp -> syllable -> usage weight.

    A reading's weight is that of the character typed alone plus that of
    every word the character is read so in: the tool annotates words, so the
    readings words use count most.
    """
    weights = collections.defaultdict(collections.Counter)
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3 or not parts[2].isdigit():
                continue
            syllables = parts[1].split(" ")
            if len(syllables) != len(parts[0]):
                continue
            for ch, syllable in zip(parts[0], syllables):
                if wanted(ord(ch)) and syllable in READINGS:
                    weights[ord(ch)][syllable] += int(parts[2])
    return weights


class Char:
    """What the sources say about one character."""

    def __init__(self, cp, unihan, weights):
        self.cp = cp
        self.unihan = unihan
        self.weights = dict(weights)
        self.pinlu = collections.Counter()
        self.sources = collections.defaultdict(set)
        self.first_seen = {}
        for field in ALL_FIELDS:
            for syllable, count in unihan.get(field, ()):
                self.sources[syllable].add(field)
                self.pinlu[syllable] += count
                self.first_seen.setdefault(syllable, len(self.first_seen))
        if not self.first_seen:
            # Unihan has no usable reading; take the input method's own.
            for syllable in sorted(weights, key=lambda s: (-weights[s], s)):
                self.first_seen.setdefault(syllable, len(self.first_seen))
        self.total_weight = sum(weights.values())

    def evidence(self, syllable):
        """How sure the sources are of one reading; larger is surer."""
        fields = self.sources[syllable]
        weight = self.weights.get(syllable, 0)
        if fields & set(MODERN_FIELDS):
            tier = 3
        elif weight > 0 and fields:
            tier = 2
        else:
            tier = 1
        return (tier, weight, self.pinlu[syllable], len(fields), -self.first_seen[syllable])

    def by_evidence(self):
        return sorted(self.first_seen, key=self.evidence, reverse=True)

    def usage_order(self, syllables):
        """Most used reading first."""
        unknown = len(self.first_seen)
        return sorted(syllables, key=lambda s: (
            -self.weights.get(s, 0), -self.pinlu[s], self.first_seen.get(s, unknown)))

    def customary_order(self, syllables):
        """Unihan's customary reading (kMandarin) first, then by use."""
        customary = []
        for syllable, _ in self.unihan.get("kMandarin", ()):
            if syllable in syllables and syllable not in customary:
                customary.append(syllable)
        rest = [s for s in self.usage_order(syllables) if s not in customary]
        return customary + rest

    def is_modern(self, syllable):
        return bool(self.sources[syllable] & set(MODERN_FIELDS))


def keep_rank(ch, gb, core, strokes):
    """Larger keys are characters a user is more likely to type."""
    modern = any(ch.sources[s] & set(MODERN_FIELDS) for s in ch.first_seen)
    return (
        bool(ch.first_seen),
        ch.total_weight > 0,
        modern,
        ch.cp in gb,
        ch.cp in core,
        -strokes.get(ch.cp, 99),
        -ch.cp,
    )


def choose_characters(chars, gb, core, strokes):
    forced = set(FIXED_READINGS) | {ord(c) for c in SINGLE_READING + MULTI_READING}
    uro = [chars[cp] for cp in range(URO_FIRST, URO_LAST + 1)]
    ranked = sorted(uro, key=lambda ch: (ch.cp in forced, keep_rank(ch, gb, core, strokes)), reverse=True)
    kept = {ch.cp for ch in ranked[:URO_KEPT]}
    if any(not chars[cp].first_seen for cp in kept if cp not in FIXED_READINGS):
        sys.exit("a kept character has no reading")
    return sorted(kept | {IDEOGRAPHIC_ZERO})


def line_length(cp, syllables):
    return len("%04X  (%s)" % (cp, ",".join(syllables)))


def extra_reading_rank(ch, n):
    """Rank of a character's n-th reading among all characters' n-th readings.

    Readings only the old dictionaries know go to rare characters first, so
    that common ones do not turn into polyphones that always need annotating.
    """
    evidence = ch.evidence(ch.by_evidence()[n - 1])
    usage = ch.total_weight if evidence[0] > 1 else -ch.total_weight
    return evidence + (usage, -ch.cp)


def assign_levels(chars, kept):
    """Number of readings per character, strongest extra readings first."""
    level = {cp: len(FIXED_READINGS[cp].split(",")) for cp in FIXED_READINGS}
    capped = {ord(c) for c in SINGLE_READING}
    for n in sorted(POLYPHONE_LEVELS, reverse=True):
        need = POLYPHONE_LEVELS[n] - sum(1 for v in level.values() if v == n)
        pool = [chars[cp] for cp in kept
                if cp not in level and cp not in capped and len(chars[cp].first_seen) >= n
                and line_length(cp, chars[cp].by_evidence()[:n]) <= MAX_LINE]
        pool.sort(key=lambda ch: extra_reading_rank(ch, n), reverse=True)
        if need < 0 or len(pool) < need:
            sys.exit("cannot fill %d characters with %d readings" % (POLYPHONE_LEVELS[n], n))
        for ch in pool[:need]:
            level[ch.cp] = n
    for cp in kept:
        level.setdefault(cp, 1)
    for c in MULTI_READING:
        if level[ord(c)] < 2:
            sys.exit("%s must have several readings" % c)
    return level


def reading_rows(chars, kept, level):
    rows = {}
    for cp in kept:
        if cp in FIXED_READINGS:
            rows[cp] = FIXED_READINGS[cp]
            continue
        ch = chars[cp]
        rows[cp] = ",".join(ch.usage_order(ch.by_evidence()[:level[cp]]))
    return rows


def default_rows(chars, rows):
    rows_out = dict(FIXED_DEFAULTS)
    pool = []
    for cp, readings in rows.items():
        syllables = readings.split(",")
        if cp in rows_out or cp in NO_DEFAULT or not 2 <= len(syllables) <= 4:
            continue
        ch = chars[cp]
        best = ch.usage_order(syllables)[0]
        total = sum(ch.weights.get(s, 0) for s in syllables)
        if not ch.is_modern(best) or ch.weights.get(best, 0) < DEFAULT_MIN_SHARE * max(total, 1):
            continue
        pool.append((total, -cp))
    pool.sort(reverse=True)
    need = DEFAULT_COUNT - len(rows_out)
    if len(pool) < need:
        sys.exit("not enough clear polyphones for the default table")
    chosen = sorted(-negcp for _, negcp in pool[:need])
    for cp in chosen:
        syllables = rows[cp].split(",")
        best = chars[cp].usage_order(syllables)[0]
        rows_out[cp] = ",".join([best] + [s for s in syllables if s != best])
    keep_customary_first(chars, rows, rows_out, chosen)
    return rows_out


def keep_customary_first(chars, rows, defaults, chosen):
    """Let the reading table name the customary reading first where usage
    picks another default, for the most used of these characters."""
    moved = sum(1 for cp in FIXED_DEFAULTS if FIXED_DEFAULTS[cp].split(",")[0] != rows[cp].split(",")[0])
    differing = []
    for cp in chosen:
        if cp in FIXED_READINGS:
            continue
        ch = chars[cp]
        syllables = rows[cp].split(",")
        customary = ch.customary_order(syllables)[0]
        if customary != defaults[cp].split(",")[0]:
            differing.append((ch.total_weight, -cp, customary))
    differing.sort(reverse=True)
    need = DEFAULTS_REORDERED - moved
    if len(differing) < need:
        sys.exit("too few defaults differ from the customary reading")
    for _, negcp, customary in differing[:need]:
        cp = -negcp
        rows[cp] = ",".join([customary] + [s for s in rows[cp].split(",") if s != customary])


def write_table(path, rows):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        for cp in sorted(rows):
            line = "%04X  (%s)" % (cp, rows[cp])
            if len(line) > MAX_LINE:
                sys.exit("line too long: " + line)
            f.write(line + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--unihan-dir", default="/usr/share/unicode")
    ap.add_argument("--rime-dict", default="/usr/share/rime-data/pinyin_simp.dict.yaml")
    ap.add_argument("--out-dir", default=here)
    args = ap.parse_args()

    unihan = load_unihan_readings(args.unihan_dir)
    weights = load_rime_weights(args.rime_dict)
    gb = set(load_unihan_property(args.unihan_dir, "Unihan_OtherMappings.txt", "kGB0"))
    gb |= set(load_unihan_property(args.unihan_dir, "Unihan_OtherMappings.txt", "kGB1"))
    core = set(load_unihan_property(args.unihan_dir, "Unihan_DictionaryLikeData.txt", "kUnihanCore2020"))
    strokes = {cp: int(v.split()[0]) for cp, v in
               load_unihan_property(args.unihan_dir, "Unihan_IRGSources.txt", "kTotalStrokes").items()}

    cps = list(range(URO_FIRST, URO_LAST + 1)) + [IDEOGRAPHIC_ZERO]
    chars = {cp: Char(cp, unihan.get(cp, {}), weights.get(cp, {})) for cp in cps}
    kept = choose_characters(chars, gb, core, strokes)
    level = assign_levels(chars, kept)
    rows = reading_rows(chars, kept, level)
    defaults = default_rows(chars, rows)

    write_table(os.path.join(args.out_dir, "file_des"), rows)
    write_table(os.path.join(args.out_dir, "dy_default"), defaults)

    counts = collections.Counter(len(r.split(",")) for r in rows.values())
    moved = sum(1 for cp, r in defaults.items() if r.split(",")[0] != rows[cp].split(",")[0])
    print("file_des: %d lines, readings per character %s" % (len(rows), dict(sorted(counts.items()))))
    print("dy_default: %d lines, %d with another reading first" % (len(defaults), moved))


if __name__ == "__main__":
    main()
