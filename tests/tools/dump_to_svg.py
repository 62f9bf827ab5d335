#!/usr/bin/env python3
"""Draws the paths of `xpsfilter dump` lines as SVG pages, for checking path output against
another renderer by eye or by pixels. A throwaway aid until `xpsfilter svg` exists.

    dump_to_svg.py DUMP.jsonl OUTDIR     writes OUTDIR/page-N.svg
"""
import json
import os
import sys


def fraction(word):
    word &= 0xFFFFFFFF
    numerator = (word >> 16) & 0xFFFF
    if numerator >= 0x8000:
        numerator -= 0x10000
    denominator = word & 0xFFFF
    return numerator / denominator if denominator else 0.0


def color(value):
    value &= 0xFFFFFF
    return "#%02x%02x%02x" % (value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF)


def main(dump, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    page = 0
    body = []
    size = (816, 1056)
    fill = None
    path = []
    pending = None  # a path ended and not yet drawn: filled by 781, else outlined
    depth = 0

    def flush():
        nonlocal depth
        if page:
            with open(os.path.join(out_dir, "page-%d.svg" % page), "w") as out:
                out.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">\n'
                          % size)
                out.write('<rect width="100%" height="100%" fill="white"/>\n')
                out.write("\n".join(body))
                # Canvases still entered at the page's end get no leave record.
                out.write("</g>" * depth)
                out.write("\n</svg>\n")

    for line in open(dump):
        call = json.loads(line)
        name = call["call"]
        args = call.get("args", [])
        words = call.get("words", [])
        if name == "OutPageHeader":
            flush()
            page += 1
            body = []
            depth = 0
            size = (words[3], words[4])
        elif name == "OutGraphicAttr" and args[0] == 275:
            fill = color(words[1])
        elif name == "OutGraphic":
            code = args[0]
            if code == 782:
                m11, m22 = fraction(words[12]), fraction(words[13])
                m21, m12 = fraction(words[14]), fraction(words[15])
                body.append('<g transform="matrix(%g %g %g %g %d %d)">'
                            % (m11, m12, m21, m22, words[10], words[11]))
                depth += 1
            elif code == 783:
                body.append("</g>")
                depth -= 1
            elif code == 778:
                path = []
            elif code == 791:
                path.append("M%d %d" % tuple(words))
            elif code == 792:
                path.append("L%d %d" % tuple(words))
            elif code == 787:
                path.append("C%d %d %d %d %d %d" % tuple(words[2:]))
            elif code == 780:
                path.append("Z")
            elif code == 779:
                pending = " ".join(path)
            elif code == 781:
                body.append('<path d="%s" fill="%s"/>' % (pending, fill or "black"))
                pending = None
                fill = None
        elif name == "OutBreak" and args[0] == 10 and pending:
            body.append('<path d="%s" fill="none" stroke="black" stroke-width="1"/>' % pending)
            pending = None
            fill = None
    flush()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
