#!/usr/bin/env python3
"""What `info` says of a document's links and outline, against what the fixtures hold.

    tests/cli/document_structure.py XPSFILTER

A package of three pages with LinkTargets, links (by name, by page number, external, on a
canvas) and a two-level outline, in either dialect's structure relationship: `info` lists each
page's links and the outline nested by level, with the pages they lead to, the markup's
references in URIs and titles resolved; where MuPDF is installed, bench/compare_links.py finds
no difference with MuPDF's links and outline but the canvas's link, which MuPDF does not read. A structure part cut off gives no outline,
"damaged": true and exit 0. `svg` puts the links over the pages as `<a>` areas, internal ones
to the target page's file; `text --layout --json` gives the links that cover a line.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from xps_fixture import link_targets, outline_parts, package, page_markup

HERE = os.path.dirname(os.path.abspath(__file__))


def square(uri, x=10):
    return ('<Path Data="M %d,10 L %d,10 %d,50 Z" Fill="#000000" FixedPage.NavigateUri="%s"/>'
            % (x, x + 40, x + 40, uri))


FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PAGES = [
    page_markup(square("#second") + square("#3", 100) + square("http://example.com/?a=1&amp;b=2", 200) +
                '<Glyphs FontUri="/Resources/f.ttf" FontRenderingEmSize="20" OriginX="10" '
                'OriginY="300" UnicodeString="Linked words" FixedPage.NavigateUri="#third"/>'),
    page_markup('<Canvas FixedPage.NavigateUri="#top" RenderTransform="2,0,0,2,0,0">'
                '<Path Data="M 10,10 L 20,10 20,20 Z" Fill="#000000"/></Canvas>'),
    page_markup(""),
]
CONTENTS = [link_targets("top"), link_targets("second"), link_targets("third")]
ENTRIES = [(1, "One &lt;1&gt;", "#top"), (2, "One.A", "#second"), (2, "One.B", "#third"),
           (1, "Two", "../FixedDocument.fdoc#3")]


def main():
    xpsfilter = sys.argv[1]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as work:
        for dialect in ("xps", "oxps"):
            path = os.path.join(work, "structure-%s.xps" % dialect)
            parts = outline_parts(ENTRIES, dialect)
            with open(FONT, "rb") as f:
                parts["Resources/f.ttf"] = f.read()
            package(path, pages=PAGES, page_contents=CONTENTS, parts=parts)
            info = json.loads(subprocess.run([xpsfilter, "info", path], capture_output=True,
                                             text=True, check=True).stdout)
            links = [[(l["uri"], l["target_page"], l["x"], l["y"], l["width"], l["height"])
                      for l in page["links"] if l["uri"] != "#third"] for page in info["pages"]]
            check(links == [[("#second", 2, 10, 10, 40, 40), ("#3", 3, 100, 10, 40, 40),
                             ("http://example.com/?a=1&b=2", None, 200, 10, 40, 40)],
                            [("#top", 1, 20, 20, 20, 20)], []],
                  "%s: links %r" % (dialect, links))
            pages = os.path.join(work, "svg-" + dialect)
            subprocess.run([xpsfilter, "svg", "-q", path, "-o", pages], check=True)
            with open(os.path.join(pages, "page-1.svg"), encoding="utf-8") as f:
                first = f.read()
            for href in ('href="page-2.svg"', 'href="page-3.svg"', 'href="http://example.com/?a=1&amp;b=2"'):
                check('<a ' + href in first, "%s: the SVG has no <a %s>" % (dialect, href))
            layout = [json.loads(line) for line in subprocess.run(
                [xpsfilter, "text", "--layout", "--json", path], capture_output=True, text=True,
                check=True).stdout.splitlines()]
            covered = [(line["text"].strip(), [l["target_page"] for l in line.get("links", [])])
                       for line in layout]
            check(covered == [("Linked words", [3])], "%s: layout lines %r" % (dialect, covered))
            outline = info["outlines"]
            tree = [(e["title"], e["target_page"], [(c["title"], c["target_page"])
                                                    for c in e["children"]])
                    for e in outline[0]["outline"]] if outline else []
            check(len(outline) == 1 and not outline[0]["damaged"] and
                  tree == [("One <1>", 1, [("One.A", 2), ("One.B", 3)]), ("Two", 3, [])],
                  "%s: outline %r" % (dialect, outline))
            if shutil.which("mutool"):
                compared = subprocess.run(
                    [sys.executable, os.path.join(HERE, "..", "..", "bench", "compare_links.py"),
                     "--build", os.path.dirname(os.path.dirname(xpsfilter)), path],
                    capture_output=True, text=True)
                differences = [line.strip() for line in compared.stdout.splitlines()[1:]]
                check(differences == ["only ours: page 2 #top"],
                      "%s: MuPDF differs:\n%s" % (dialect, compared.stdout))
        damaged = os.path.join(work, "damaged.xps")
        parts = outline_parts(ENTRIES)
        name = "Documents/1/Structure/DocStructure.struct"
        parts[name] = parts[name][:len(parts[name]) // 2]
        package(damaged, pages=PAGES, page_contents=CONTENTS, parts=parts)
        run = subprocess.run([xpsfilter, "info", damaged], capture_output=True, text=True)
        check(run.returncode == 0, "a damaged structure part exits %d" % run.returncode)
        outline = json.loads(run.stdout)["outlines"]
        check(outline == [{"document": 1, "damaged": True, "outline": []}],
              "a damaged structure part gives %r" % outline)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
