#!/usr/bin/env python3
"""Writes loading.gif: a 24 x 24 ring of eight dots whose bright dot walks
round, white on transparent, for the About page's check animation.
Python 3 standard library only:  python3 loading_gif.py ../loading.gif"""
import math
import struct
import sys

SIZE = 24
FRAMES = 8
# palette: 0 transparent, 1..4 white at falling strength (drawn on blue)
PALETTE = [(0, 0, 0), (255, 255, 255), (214, 232, 253), (170, 206, 250), (130, 182, 246)]


def frame(step):
    pixels = [0] * (SIZE * SIZE)
    for dot in range(8):
        angle = 2 * math.pi * dot / 8 - math.pi / 2
        cx = SIZE / 2 + 8 * math.cos(angle)
        cy = SIZE / 2 + 8 * math.sin(angle)
        age = (step - dot) % 8
        colour = 1 + min(age, 3)
        radius = 2.6 if age == 0 else 2.1
        for y in range(SIZE):
            for x in range(SIZE):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                    pixels[y * SIZE + x] = colour
    return pixels


def lzw(pixels, min_code=3):
    """Codes without a growing table: a clear code often enough that the
    code size never changes."""
    clear, end = 1 << min_code, (1 << min_code) + 1
    size = min_code + 1
    codes = []
    for i, p in enumerate(pixels):
        if i % ((1 << size) - end - 2) == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for c in codes:
        acc |= c << bits
        bits += size
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_code])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def main(path):
    table = PALETTE + [(0, 0, 0)] * (8 - len(PALETTE))
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF2, 0, 0))
    for r, g, b in table:
        data += bytes((r, g, b))
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for step in range(FRAMES):
        # disposal 2 (restore background), 100 ms, transparent index 0
        data += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, 10, 0, 0)
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += lzw(frame(step))
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "../loading.gif")
