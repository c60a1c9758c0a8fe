#!/usr/bin/env python3
"""Independent reader and writer of .uwl word libraries, for tests.

Written from the byte layout alone (header of 3072 bytes, pages of 1024
bytes, items of a 32-bit head, syllable codes and UTF-16 characters), so that
what the C++ engine writes can be checked against a second reading.

As a module:
    lib = uwl.read(path)            # dict with the header fields and "items"
    data = uwl.build(name, author, editable, words)   # bytes
As a command line:
    uwl.py dump LIB                 # JSON of the header and the items
    uwl.py words LIB                # one "word pinyin frequency" line per valid item
    uwl.py build SPEC.json OUT      # SPEC: {"name", "author", "editable", "words": [[word, pinyin|codes, freq], ...]}
    uwl.py empty OUT NAME AUTHOR EDITABLE   # a freshly created empty library (4096 bytes)
    uwl.py check LIB                # exit 0 when the file is a well-formed library
"""

import json
import struct
import sys

SIGNATURE = 0x14091994
HEADER = 3072
PAGE = 1024
DATA = 1008
INDEX_OFFSET = 84

CON = ["", "b", "c", "ch", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "q", "r", "s", "sh",
       "t", "w", "x", "y", "z", "zh", "", "*"]
VOW = ["", "a", "ai", "an", "ang", "ao", "e", "ei", "en", "eng", "er", "i", "ia", "ian", "iang",
       "iao", "ie", "in", "ing", "iong", "iu", "o", "ong", "ou", "u", "ua", "uai", "uan", "uang",
       "ue", "ui", "un", "uo", "v", "", ""]

SYLLABLES = """
a ai an ang ao b ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu c ca cai can cang cao ce
cen ceng ch cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang chui chun chuo
ci cong cou cu cua cuai cuan cuang cui cun cuo d da dai dan dang dao de dei den deng di dia dian diao die din
ding diu dong dou du duan dui dun duo e ei en eng er f fa fan fang fei fen feng fiao fo fou fu g ga gai gan
gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo h ha hai han hang hao he hei hen heng
hong hou hu hua huai huan huang hui hun huo j ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun jv
jve k ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan kuang kui kun kuo l la lai lan lang lao le
lei len leng li lia lian liang liao lie lin ling liu lo long lou lu luan lue lun luo lv lve m ma mai man mang
mao me mei men meng mi mian miao mie min ming miu mo mou mu n na nai nan nang nao ne nei nen neng ni nian
niang niao nie nin ning niu nong nou nu nuan nue nun nuo nv nve o ou p pa pai pan pang pao pei pen peng pi
pian piao pie pin ping po pou pu q qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun qv qve r ran
rang rao re ren reng ri rong rou ru ruan rui run ruo s sa sai san sang sao se sei sen seng sh sha shai shan
shang shao she shei shen sheng shi shong shou shu shua shuai shuan shuang shui shun shuo si song sou su sua
suai suan suang sui sun suo t ta tai tan tang tao te tei ten teng ti tian tiao tie tin ting tong tou tu tuan
tui tun tuo w wa wai wan wang wei wen weng wo wu x xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue
xun xv xve y ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun yv yve z za zai zan zang zao ze zei
zen zeng zh zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun
zhuo zi zong zou zu zua zuai zuan zuang zui zun zuo
""".split()


def syllable_code(text):
    """Code without tone of one syllable of the table ("*" is the wildcard)."""
    if text == "*":
        return 25 | (35 << 5)
    if text not in SYLLABLES:
        raise ValueError("not a syllable: %r" % text)
    for initial in ("zh", "ch", "sh"):
        if text.startswith(initial):
            con, vow = initial, text[2:]
            break
    else:
        con, vow = ("", text) if text[0] in "aeiou" else (text[0], text[1:])
    if vow == "ve":
        vow = "ue"
    return CON.index(con) | (VOW.index(vow) << 5)


_KNOWN = {syllable_code(s) for s in SYLLABLES}


def syllable_text(code):
    """Plain text of a code, tone bits ignored."""
    con, vow = code & 0x1F, (code >> 5) & 0x3F
    if con > 25 or vow > 35:
        return "?"
    if con in (0, 24, 25) and vow in (0, 34, 35):
        return CON[con] + VOW[vow]
    if (con | (vow << 5)) not in _KNOWN:
        return ""
    return CON[con] + VOW[vow]


def pinyin_codes(pinyin):
    return [syllable_code(p) for p in pinyin.split("'")]


def _u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def _i32(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


def _text(data, offset):
    units = [_u16(data, offset + 2 * i) for i in range(16)]
    if 0 in units:
        units = units[:units.index(0)]
    return struct.pack("<%dH" % len(units), *units).decode("utf-16-le", "surrogatepass")


class Malformed(Exception):
    pass


def parse(data):
    """Reads the bytes of a library; raises Malformed for a damaged one."""
    if len(data) < HEADER:
        raise Malformed("shorter than the header")
    if struct.unpack_from("<I", data, 0)[0] != SIGNATURE:
        raise Malformed("signature")
    lib = {
        "name": _text(data, 4),
        "author": _text(data, 36),
        "word_count": _i32(data, 68),
        "page_count": _i32(data, 72),
        "editable": _i32(data, 76),
        "creation_mark": _i32(data, 80),
        "size": len(data),
    }
    pages = lib["page_count"]
    if pages < 0 or HEADER + PAGE * pages > len(data):
        raise Malformed("page count beyond the file")
    index = {}
    for a in range(24):
        for b in range(24):
            cell = _i32(data, INDEX_OFFSET + 4 * (24 * a + b))
            if cell != -1:
                if not 0 <= cell < pages:
                    raise Malformed("index cell out of range")
                index["%d,%d" % (a, b)] = cell
    lib["index"] = index
    lib["pages"] = []
    items = []
    for n in range(pages):
        base = HEADER + PAGE * n
        page = {"page_no": _i32(data, base), "next": _i32(data, base + 4),
                "length_flag": struct.unpack_from("<I", data, base + 8)[0],
                "data_length": _i32(data, base + 12)}
        if page["next"] != -1 and not 0 <= page["next"] < pages:
            raise Malformed("next page out of range")
        if not 0 <= page["data_length"] <= DATA:
            raise Malformed("data length out of range")
        lib["pages"].append(page)
        offset = 0
        while offset < page["data_length"]:
            if offset + 4 > page["data_length"]:
                raise Malformed("item head crosses the data length")
            at = base + 16 + offset
            head = struct.unpack_from("<I", data, at)[0]
            c, s = (head >> 1) & 0x3F, (head >> 7) & 0x3F
            length = 4 + 2 * (c + s)
            if offset + length > page["data_length"]:
                raise Malformed("item crosses the data length")
            codes = [_u16(data, at + 4 + 2 * i) for i in range(s)]
            units = [_u16(data, at + 4 + 2 * s + 2 * i) for i in range(c)]
            word = struct.pack("<%dH" % c, *units).decode("utf-16-le", "surrogatepass")
            items.append({"page": n, "offset": offset, "valid": head & 1, "word": word,
                          "syllables": codes, "frequency": head >> 13,
                          "pinyin": "'".join(syllable_text(x & 0x7FF) for x in codes)})
            offset += length
    for n in range(pages):
        seen = set()
        page = n
        while page != -1:
            if page in seen:
                raise Malformed("chain loops")
            seen.add(page)
            page = lib["pages"][page]["next"]
    lib["items"] = items
    return lib


def read(path):
    with open(path, "rb") as f:
        return parse(f.read())


def _name_field(text):
    units = list(struct.unpack("<%dH" % (len(text.encode("utf-16-le")) // 2), text.encode("utf-16-le")))[:15]
    units += [0] * (16 - len(units))
    return struct.pack("<16H", *units)


def empty(name, author, editable):
    """The bytes of a freshly created empty library: header and one zero page."""
    data = bytearray(HEADER + PAGE)
    struct.pack_into("<I", data, 0, SIGNATURE)
    data[4:36] = _name_field(name)
    data[36:68] = _name_field(author)
    struct.pack_into("<iiii", data, 68, 0, 0, editable, 6)
    for i in range(24 * 24):
        struct.pack_into("<i", data, INDEX_OFFSET + 4 * i, -1)
    return data


def build(name, author, editable, words):
    """A library holding `words` ([word, pinyin or codes, frequency]) in order,
    placed as the engine places them, as written back (3072 + 1024 x pages)."""
    data = empty(name, author, editable)
    pages = 0
    count = 0
    tails = {}  # chain head -> last page, the same as walking the chain

    def new_page():
        nonlocal pages, data
        n = pages
        if len(data) < HEADER + PAGE * (n + 1):
            data += bytearray(PAGE)
        struct.pack_into("<iiIi", data, HEADER + PAGE * n, n, -1, 0, 0)
        pages += 1
        return n

    for word, pinyin, freq in words:
        codes = pinyin_codes(pinyin) if isinstance(pinyin, str) else list(pinyin)
        units = list(struct.unpack("<%dH" % (len(word.encode("utf-16-le")) // 2), word.encode("utf-16-le")))
        c, s = len(units), len(codes)
        assert 2 <= c <= 32 and 2 <= s <= 32
        cell_at = INDEX_OFFSET + 4 * (24 * (codes[0] & 0x1F) + (codes[1] & 0x1F))
        cell = struct.unpack_from("<i", data, cell_at)[0]
        if cell == -1:
            cell = new_page()
            struct.pack_into("<i", data, cell_at, cell)
        last = tails.get(cell, cell)
        while struct.unpack_from("<i", data, HEADER + PAGE * last + 4)[0] != -1:
            last = struct.unpack_from("<i", data, HEADER + PAGE * last + 4)[0]
        length = 4 + 2 * (c + s)
        used = struct.unpack_from("<i", data, HEADER + PAGE * last + 12)[0]
        if used + length > DATA:
            fresh = new_page()
            struct.pack_into("<i", data, HEADER + PAGE * last + 4, fresh)
            last, used = fresh, 0
        tails[cell] = last
        freq = 0x7FFFF if freq > 0x7FFFF else freq & 0x7FFFF
        head = 1 | (c << 1) | (s << 7) | (freq << 13)
        at = HEADER + PAGE * last + 16 + used
        struct.pack_into("<I%dH%dH" % (s, c), data, at, head, *codes, *units)
        base = HEADER + PAGE * last
        flag = struct.unpack_from("<I", data, base + 8)[0] | (1 << (s % 32))
        struct.pack_into("<I", data, base + 8, flag)
        struct.pack_into("<i", data, base + 12, used + length)
        count += 1
    struct.pack_into("<ii", data, 68, count, pages)
    return bytes(data[:HEADER + PAGE * pages])


def main(argv):
    if len(argv) >= 3 and argv[1] == "dump":
        print(json.dumps(read(argv[2]), ensure_ascii=False, indent=1))
    elif len(argv) >= 3 and argv[1] == "words":
        for item in read(argv[2])["items"]:
            if item["valid"]:
                print("%s %s %d" % (item["word"], item["pinyin"], item["frequency"]))
    elif len(argv) >= 4 and argv[1] == "build":
        with open(argv[2], encoding="utf-8") as f:
            spec = json.load(f)
        data = build(spec["name"], spec["author"], spec.get("editable", 1), spec["words"])
        with open(argv[3], "wb") as f:
            f.write(data)
    elif len(argv) >= 6 and argv[1] == "empty":
        with open(argv[2], "wb") as f:
            f.write(empty(argv[3], argv[4], int(argv[5])))
    elif len(argv) >= 3 and argv[1] == "check":
        try:
            read(argv[2])
        except (Malformed, OSError, struct.error) as e:
            print("malformed: %s" % e, file=sys.stderr)
            return 1
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
