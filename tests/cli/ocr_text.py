#!/usr/bin/env python3
"""`xpsfilter text --ocr` of pages that draw known sentences as shapes.

    tests/cli/ocr_text.py XPSFILTER

The sentences are set in DejaVu Sans at 10 to 24 points, straight and turned a quarter, and
drawn as paths: each glyph's outline, as `xpsfilter svg` gives it from the embedded font, is a
Path of its own, so that the page has no text but the shapes of it. `text --ocr` must recognise
at least 95 % of the sentences' words (word recall, ignoring case and punctuation), and with
--layout --json give them as lines of "source": "ocr"; without --ocr the page gives no text; a page with text of its own is not recognised (its text is as it
was), even with a run of a symbol font whose text can't be read among it; an --ocr-lang that names no installed data, or is no name, is a note on stderr, not a
failure. Exit 77 (skipped) when the command has no text recognition (the drawing module or
Tesseract's English data missing).
"""
import collections
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

from xps_fixture import as_symbol_font, package, page_markup

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SENTENCES = [
    (10, "The quick brown fox jumps over the lazy dog"),
    (14, "Pack my box with five dozen liquor jugs"),
    (18, "Sphinx of black quartz judge my vow"),
    (24, "How vexingly quick daft zebras jump"),
]
TURNED = (16, "Bright vixens jump while dozy fowl quack")


def glyphs(x, y, size_pt, text):
    return ('<Glyphs FontUri="/Resources/f.ttf" FontRenderingEmSize="%.2f" OriginX="%d" '
            'OriginY="%d" UnicodeString="%s" Fill="#000000"/>' % (size_pt * 96 / 72, x, y, text))


def text_page():
    """The sentences as Glyphs: straight down the page, and one turned a quarter."""
    runs = "".join(glyphs(60, 120 + 90 * i, size, text) for i, (size, text) in enumerate(SENTENCES))
    size, text = TURNED
    runs += '<Canvas RenderTransform="0,-1,1,0,740,1000">%s</Canvas>' % glyphs(0, 0, size, text)
    return page_markup(runs)


def mixed_page():
    """A page of text with a run of a symbol font, whose text can't be read, among it."""
    symbol = glyphs(60, 200, 14, "&#xF0C6;&#xF0B1;").replace("/Resources/f.ttf",
                                                            "/Resources/s.ttf")
    return page_markup(glyphs(60, 120, 18, "Sphinx of black quartz") + symbol)


def multiply(outer, inner):
    a, b, c, d, e, f = outer
    p, q, r, s, t, u = inner
    return (a * p + c * q, b * p + d * q, a * r + c * s, b * r + d * s, a * t + c * u + e,
            b * t + d * u + f)


def as_shapes(svg):
    """The SVG page's glyphs as XPS Paths: each <use> of a glyph outline, placed by the
    transforms of the groups around it."""
    root = ElementTree.fromstring(svg)
    ns = "{http://www.w3.org/2000/svg}"
    outlines = {p.get("id"): p.get("d") for p in root.iter(ns + "path") if p.get("id")}
    paths = []
    stack = [(root, (1, 0, 0, 1, 0, 0))]
    while stack:
        element, matrix = stack.pop()
        transform = element.get("transform", "")
        found = re.match(r"matrix\(([^)]*)\)", transform)
        if found:
            matrix = multiply(matrix, tuple(float(v) for v in found.group(1).split()))
        if element.tag == ns + "use":
            data = outlines.get(element.get("href", "")[1:])
            if data:
                paths.append('<Path Data="%s" RenderTransform="%s" Fill="#000000"/>'
                             % (data, ",".join("%g" % v for v in matrix)))
        stack.extend((child, matrix) for child in element)
    return page_markup("".join(paths))


def words(text):
    return collections.Counter(w.lower() for w in re.findall(r"[A-Za-z]+", text))


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


def main():
    xpsfilter = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        with open(FONT, "rb") as f:
            font = {"Resources/f.ttf": f.read()}
        font["Resources/s.ttf"] = as_symbol_font(font["Resources/f.ttf"])
        source = os.path.join(work, "text.xps")
        package(source, text_page(), font)
        made = run(xpsfilter, "svg", "-q", source, "-o", os.path.join(work, "svg"))
        if made.returncode != 0:
            print("svg exits %d: %s" % (made.returncode, made.stderr))
            return 1
        with open(os.path.join(work, "svg", "page-1.svg"), encoding="utf-8") as f:
            shapes_page = as_shapes(f.read())
        shapes = os.path.join(work, "shapes.xps")
        package(shapes, pages=[shapes_page, text_page(), mixed_page()], parts=font)
        plain = run(xpsfilter, "text", "--pages", "1", shapes)
        if plain.stdout.strip():
            failures.append("without --ocr the page of shapes gives %r" % plain.stdout)
        recognised = run(xpsfilter, "text", "--ocr", shapes)
        if recognised.returncode != 0:
            print("text --ocr exits %d: %s" % (recognised.returncode, recognised.stderr))
            return 1
        if "no text recognised" in recognised.stderr:
            print("no text recognition here: %s; skipped" % recognised.stderr.strip())
            return 77
        pages = recognised.stdout.split("\f")
        expected = words(" ".join(text for _, text in SENTENCES + [TURNED]))
        got = words(pages[0])
        recall = sum((expected & got).values()) / sum(expected.values())
        print("ocr: word recall %.3f of %d words" % (recall, sum(expected.values())))
        print("ocr: page 1 read %r" % pages[0])
        if recall < 0.95:
            failures.append("ocr: word recall %.3f below 0.95" % recall)
        # Pages of text are their own text, a run that can't be read among it or not.
        for page in (2, 3):
            own = run(xpsfilter, "text", "--pages", str(page), shapes).stdout.rstrip("\f")
            if len(pages) < page or pages[page - 1].rstrip("\f") != own or not own.strip():
                failures.append("ocr: page %d is not its own text: %r" % (page, pages[page - 1:]))
        if words(pages[1]) != expected:
            failures.append("ocr: page 2 reads %r" % pages[1])
        # As JSON lines: page 1's recognised, with their source; page 2's its own.
        lines = [json.loads(line) for line in run(xpsfilter, "text", "--layout", "--json",
                                                  "--ocr", shapes).stdout.splitlines()]
        own = [json.loads(line) for line in run(xpsfilter, "text", "--layout", "--json",
                                                shapes).stdout.splitlines()]
        first = [line for line in lines if line["page"] == 1]
        if (not first or any(line.get("source") != "ocr" for line in first)
                or words(" ".join(line["text"] for line in first)) != got
                or [line for line in lines if line["page"] > 1] != own):
            failures.append("ocr: the JSON lines are %r" % lines)
        for language, note in (("xx", "is not installed"), ("../eng", "not a language")):
            other = run(xpsfilter, "text", "--ocr", "--ocr-lang", language, shapes)
            if other.returncode != 0 or note not in other.stderr:
                failures.append("--ocr-lang %s: exit %d, %r" % (language, other.returncode,
                                                                other.stderr))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
