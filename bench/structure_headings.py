#!/usr/bin/env python3
"""Headings of the layout route against an outline: documents made here in the heading styles
of common producers (a word processor's defaults, a report class whose third level is bold at
the body's size, a slide-like style of few large sizes), each page with headings of one to
three levels between paragraphs, and an outline whose entries are those headings. Each document
is written twice, with its outline and without it; the pages hold what headings are not too
(paragraphs that start with bold words, a sentence set a little larger, captions set smaller); the headings that `xpsfilter elements
--structure=layout` finds in the copy without (text and level) are compared with the outline's
entries: precision, recall and F1 per style, and the same with the outline (which the route
then follows). Prints a Markdown table.

  python3 bench/structure_headings.py [--xpsfilter build/dev/bin/xpsfilter] [--pages N]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "cli"))
from xps_fixture import link_targets, outline_parts, package, page_markup  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WORDS = ("the pages of a document are read in order and each line is joined to the next where "
         "its paragraph goes on while tables keep their rows and columns in place as drawn by "
         "producers of many kinds from letters to reports and sheets of numbers").split()
TOPICS = ("Method Results Scope Background Measures Limits Fonts Pages Tables Lists Images Links "
          "Outlines Stories Columns Margins Sizes Colours Brushes Paths").split()

# name: body size, title size (or None), then (size, bold simulated) per heading level, in
# page units (1/96 inch).
STYLES = {
    "word processor": (14.67, 37.33, [(21.33, False), (17.33, False), (16.0, False)]),
    "report": (13.33, 26.67, [(19.2, False), (16.0, False), (13.33, True)]),
    "slides": (24.0, None, [(40.0, False), (32.0, False)]),
}


def glyphs(x, y, size, text, name=None, bold=False):
    return ('<Glyphs %sFontUri="/Resources/f.ttf" FontRenderingEmSize="%.2f" OriginX="%.2f" '
            'OriginY="%.2f" UnicodeString="%s"%s Fill="#FF000000"/>'
            % ('Name="%s" ' % name if name else "", size, x, y, text,
               ' StyleSimulations="BoldSimulation"' if bold else ""))


def paragraph_lines(rng, size, width):
    """Three to six lines of words, the last shorter, each fitting `width`."""
    lines = []
    for n in range(rng.randint(3, 6)):
        words = []
        limit = width if n < 5 else width * 0.6
        while len(" ".join(words + ["word"])) * 0.55 * size < limit:
            words.append(rng.choice(WORDS))
        lines.append(" ".join(words))
    lines[-1] = " ".join(lines[-1].split()[: max(2, len(lines[-1].split()) // 2)]) + "."
    return lines


def document(style, pages, seed):
    """The pages' markup, their LinkTargets and the outline's entries (level, title, target)."""
    body, title, levels = STYLES[style]
    rng = random.Random(seed)
    markups, contents, entries = [], [], []
    numbers = [0] * len(levels)
    for p in range(pages):
        y, content, names = 80.0, [], []
        if p == 0 and title:
            content.append(glyphs(72, y + title, title, "A document in the %s style" % style))
            y += title * 2
        for _ in range(rng.randint(1, 3)):
            level = 1 if not entries else rng.randint(1, len(levels))
            numbers[level - 1] += 1
            numbers[level:] = [0] * (len(numbers) - level)
            number = ".".join(str(max(n, 1)) for n in numbers[:level])
            text = "%s %s of %s" % (number, rng.choice(TOPICS), rng.choice(TOPICS).lower())
            size, bold = levels[level - 1]
            name = "h%d_%d" % (p + 1, len(names))
            y += size * 1.2
            content.append(glyphs(72, y, size, text, name, bold))
            names.append(name)
            entries.append((level, text, "#" + name))
            y += size * 0.6
            for n, line in enumerate(paragraph_lines(rng, body, 650)):
                y += body * 1.25
                if n == 0 and len(line.split()) > 3 and rng.random() < 0.3:
                    # A paragraph that starts with bold words, as a run of their own.
                    lead, rest = line.split(" ", 2)[:2], line.split(" ", 2)[2:]
                    lead_text = " ".join(lead) + " "
                    content.append(glyphs(72, y, body, lead_text, bold=True))
                    content.append(glyphs(72 + len(lead_text) * 0.5 * body, y, body,
                                          " ".join(rest)))
                else:
                    content.append(glyphs(72, y, body, line))
            y += body
            if rng.random() < 0.3:
                # A sentence set a little larger, and a caption set smaller: no headings.
                y += body * 1.5
                content.append(glyphs(72, y, body * 1.15, "Note that %s." % " ".join(
                    rng.choice(WORDS) for _ in range(6))))
                y += body * 1.5
                content.append(glyphs(72, y, body * 0.85, "Figure %d: %s" % (p + 1, " ".join(
                    rng.choice(WORDS) for _ in range(5)))))
                y += body
            if y > 900:
                break
        markups.append(page_markup("".join(content)))
        contents.append(link_targets(*names))
    return markups, contents, entries


def headings(xpsfilter, path):
    out = subprocess.run([xpsfilter, "elements", "--structure=layout", path],
                         capture_output=True, check=True).stdout.decode()
    found = set()
    for line in out.splitlines():
        element = json.loads(line)
        if element["type"] == "heading":
            found.add((element["text"], element["level"]))
    return found


def scores(found, truth):
    hits = len(found & truth)
    precision = hits / len(found) if found else 0.0
    recall = hits / len(truth) if truth else 0.0
    f1 = 2 * precision * recall / (precision + recall) if hits else 0.0
    return precision, recall, f1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--xpsfilter", default=os.path.join(HERE, "..", "build", "dev", "bin",
                                                            "xpsfilter"))
    parser.add_argument("--pages", type=int, default=40)
    arguments = parser.parse_args()
    with open(FONT, "rb") as f:
        font = f.read()
    print("| style | headings | without outline: precision | recall | F1 | with outline: F1 |")
    print("|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as work:
        for seed, style in enumerate(STYLES):
            markups, contents, entries = document(style, arguments.pages, seed)
            truth = {(text, level) for level, text, _ in entries}
            plain = os.path.join(work, "plain.xps")
            outlined = os.path.join(work, "outlined.xps")
            package(plain, pages=markups, page_contents=contents,
                    parts={"Resources/f.ttf": font})
            parts = outline_parts(entries)
            parts["Resources/f.ttf"] = font
            package(outlined, pages=markups, page_contents=contents, parts=parts)
            precision, recall, f1 = scores(headings(arguments.xpsfilter, plain), truth)
            with_outline = scores(headings(arguments.xpsfilter, outlined), truth)[2]
            print("| %s | %d | %.3f | %.3f | %.3f | %.3f |"
                  % (style, len(truth), precision, recall, f1, with_outline))
    return 0


if __name__ == "__main__":
    sys.exit(main())
