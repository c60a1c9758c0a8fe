#!/usr/bin/env python3
"""Writes the drawings of the i-mode and u-mode help pictures: each one a
candidate window in the colours of the appearance page's defaults, with
what the user types on top and what the engine offers below.

    python3 candidate_tips.py      # writes the five .svg files here

The PNGs are rendered from them as the README says.
"""

import os
from xml.sax.saxutils import escape

FONT = "Noto Sans CJK SC, WenQuanYi Micro Hei, sans-serif"
SIZE = 16                 # pixels of the text
BACKGROUND = "#F8FCFF"    # main_background_color
BORDER = "#C6D6E3"        # main_line_color
COMPOSE = "#007AC9"       # compose_string_color
CARET = "#FF0000"         # compose_caret_color
SELECTED = "#FF0000"      # candidate_selected_color
CANDIDATE = "#1A5A89"     # candidate_string_color
CELL = "#FBEEEE"          # cell_background_color
HINT = "#7F8C99"

# name: (what is typed, the candidates, a hint after them)
TIPS = {
    "imodeTooltip": ("i123", ["一百二十三", "壹佰贰拾叁", "一二三", "123"], ""),
    "imode-date": ("i20200107", ["2020年1月7日", "二〇二〇年一月七日", "2020-01-07"], ""),
    "umode-tip": ("u", [], "拆分输入 或 笔画输入 h横 s竖 p撇 n点 z折"),
    "bihua-tip": ("uhpn", ["大", "太", "犬"], "h横 p撇 n点"),
    "chaifen-tip": ("umumu", ["林"], "木+木"),
}


def width(text, size=SIZE):
    """A generous estimate of the text's width: hanzi a full em, the rest
    about six tenths of it, so nothing runs into the next piece."""
    def one(c):
        if ord(c) > 0x2E80:
            return size
        return 0.92 * size if c in "mwMW" else 0.62 * size
    return sum(one(c) for c in text)


def text(x, y, content, colour, size=SIZE):
    return ('  <text x="%.1f" y="%.1f" font-family="%s" font-size="%d" fill="%s">%s</text>\n'
            % (x, y, FONT, size, colour, escape(content)))


def drawing(typed, candidates, hint):
    pad, gap = 10, 12
    number_size = 14
    top = pad + SIZE                        # baseline of the typed line
    line_y = top + 8                        # the separator
    row = line_y + 8 + SIZE                 # baseline of the candidates
    parts = []
    x = pad
    for i, word in enumerate(candidates):
        number = "%d." % (i + 1)
        parts.append((x, number, word, i == 0))
        x += width(number, number_size) + 3 + width(word) + gap
    if hint:
        parts.append((x, None, hint, False))
        x += width(hint, 14) + gap
    w = int(max(x - gap + pad, width(typed) + 2 * pad + 4, 120)) + 1
    h = row + pad + 4
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n' % (w, h, w, h),
           '  <rect x="0.5" y="0.5" width="%d" height="%d" rx="4" fill="%s" stroke="%s"/>\n'
           % (w - 1, h - 1, BACKGROUND, BORDER),
           text(pad, top, typed, COMPOSE)]
    caret = pad + width(typed) + 1
    out.append('  <line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="%s"/>\n' % (caret, top - SIZE + 2, caret, top + 3, CARET))
    out.append('  <line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s"/>\n' % (pad, line_y, w - pad, line_y, BORDER))
    for x, number, word, first in parts:
        if number is None:
            out.append(text(x, row, word, HINT, 14))
            continue
        if first:
            cell_w = width(number, number_size) + 3 + width(word) + 4
            out.append('  <rect x="%.1f" y="%d" width="%.1f" height="%d" fill="%s"/>\n'
                       % (x - 2, line_y + 3, cell_w, row - line_y + 2, CELL))
        colour = SELECTED if first else CANDIDATE
        out.append(text(x, row, number, colour, number_size))
        out.append(text(x + width(number, number_size) + 3, row, word, colour))
    out.append("</svg>\n")
    return "".join(out), w, h


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (typed, candidates, hint) in TIPS.items():
        svg, w, h = drawing(typed, candidates, hint)
        with open(os.path.join(here, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(svg)
        print("%s %d %d" % (name, w, h))


if __name__ == "__main__":
    main()
