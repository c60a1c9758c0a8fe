#!/usr/bin/env python3
"""Writer of the binary cell dictionary format, for tests.

Written from the format's public description:
  bytes 0..11   signature; byte 4 is "D" (word data at 0x2628) or "E" (at 0x26C4)
  0x130         dictionary name, UTF-16LE, zero padded up to 0x338
  0x338         category, up to 0x540
  0x540         description, up to 0xD40
  0xD40         sample words, up to 0x1540
  0x1540        32-bit count of syllables, then entries of
                  u16 index, u16 byte length, syllable in UTF-16LE
                (the table ends with "zuo"); zero padding up to the word data
  word data     groups of
                  u16 word count, u16 byte length of the index list,
                  the u16 syllable indices,
                  per word: u16 byte length, the word in UTF-16LE,
                            u16 extension length, the extension
                            (the first 2 bytes of it are a frequency)
All numbers are little-endian.

Usage: scelwriter.py SPEC.json OUT
SPEC: {"variant": "D"|"E", "name", "category", "description", "sample",
       "syllables": [[index, "a"], ...],           (default: a small table ending in zuo)
       "groups": [{"indices": [..], "words": ["中国", ...]}, ...],
       "tail": "hex bytes appended after the groups" (optional)}
"""

import json
import struct
import sys

NAME, CATEGORY, DESCRIPTION, SAMPLE, TABLE = 0x130, 0x338, 0x540, 0xD40, 0x1540
DATA = {"D": 0x2628, "E": 0x26C4}

DEFAULT_SYLLABLES = [[0, "a"], [1, "bei"], [2, "guo"], [3, "jing"], [4, "zhong"], [5, "hua"],
                     [6, "ren"], [7, "min"], [8, "zuo"]]


def utf16(text):
    return text.encode("utf-16-le")


def field(text, size):
    data = utf16(text)
    if len(data) > size:
        raise ValueError("text too long for its field")
    return data + b"\0" * (size - len(data))


def build(spec):
    variant = spec.get("variant", "D")
    start = DATA[variant]
    out = bytearray(b"\x40\x15\x00\x00" + variant.encode() + b"\x43\x53\x01\x01\x00\x00\x00")
    out += b"\0" * (NAME - len(out))
    out += field(spec.get("name", ""), CATEGORY - NAME)
    out += field(spec.get("category", ""), DESCRIPTION - CATEGORY)
    out += field(spec.get("description", ""), SAMPLE - DESCRIPTION)
    out += field(spec.get("sample", ""), TABLE - SAMPLE)
    syllables = spec.get("syllables", DEFAULT_SYLLABLES)
    out += struct.pack("<I", len(syllables))
    for index, text in syllables:
        data = utf16(text)
        out += struct.pack("<HH", index, len(data)) + data
    if len(out) > start:
        raise ValueError("syllable table runs into the word data")
    out += b"\0" * (start - len(out))
    for group in spec.get("groups", []):
        indices = group["indices"]
        words = group["words"]
        out += struct.pack("<HH", len(words), 2 * len(indices))
        out += b"".join(struct.pack("<H", i) for i in indices)
        for word in words:
            data = utf16(word)
            extension = struct.pack("<H", group.get("frequency", 1)) + b"\0" * 8
            out += struct.pack("<H", len(data)) + data + struct.pack("<H", len(extension)) + extension
    out += bytes.fromhex(spec.get("tail", ""))
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    with open(argv[2], "wb") as f:
        f.write(build(spec))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
