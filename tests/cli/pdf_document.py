#!/usr/bin/env python3
"""`xpsfilter pdf` of a fixture document, read back with poppler's and MuPDF's tools.

    tests/cli/pdf_document.py XPSFILTER

The document has two pages of different sizes, text in an embedded font (DejaVu Sans) on both
(a run of Hebrew set right to left among it),
an image, links to a page, to a web address and to a script (which must be left out), an outline
of two levels and core properties. The PDF must have the pages at their sizes in points, the
text `xpsfilter text` gives (pdftotext), the links (pdfinfo -url, and the internal one leading to
page 2), the bookmarks nested (mutool show), the title and author, and each page rendered by
pdftoppm must match `xpsfilter png`'s image of it (inked-pixel F-measure at least 0.98). A file
that can't be read leaves no PDF. Exit 77 (skipped) without pdfinfo, pdftotext, pdftoppm or
mutool.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import svg_pixels
from xps_fixture import image_fill, link_targets, outline_parts, package, page_markup, png

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def glyphs(x, y, text, size=20):
    return ('<Glyphs FontUri="/Resources/f.ttf" FontRenderingEmSize="%d" OriginX="%d" '
            'OriginY="%d" UnicodeString="%s" Fill="#000000"/>' % (size, x, y, text))


def link(uri, x):
    return ('<Path Data="M %d,400 L %d,400 %d,440 %d,440 Z" Fill="#3050C0" '
            'FixedPage.NavigateUri="%s"/>' % (x, x + 40, x + 40, x, uri))


PAGES = [
    page_markup(glyphs(40, 80, "Quarterly report") + glyphs(40, 120, "Sales rose in every region.", 14)
                + image_fill("/Resources/q.png", 40, 160) + link("#second", 40)
                + link("https://example.com/?a=1&amp;b=2", 120) + link("javascript:alert(1)", 200)),
    page_markup(glyphs(20, 60, "Appendix tables", 16)
                + glyphs(300, 120, "שלום עולם", 16).replace("<Glyphs ", '<Glyphs BidiLevel="1" '),
                width=400, height=300),
]
CONTENTS = [link_targets("first"), link_targets("second")]
ENTRIES = [(1, "Report", "#first"), (2, "Appendix", "#second")]
CORE = ('<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/'
        'core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Quarterly '
        'report</dc:title><dc:creator>Ada Lovelace</dc:creator></cp:coreProperties>')
RELS = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="r1" Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" '
        'Target="/FixedDocumentSequence.fdseq"/><Relationship Id="r2" Type="http://schemas.'
        'openxmlformats.org/package/2006/relationships/metadata/core-properties" '
        'Target="/docProps/core.xml"/></Relationships>')


def internal_link_leads_to(pdf, page):
    """Whether a link annotation of the PDF goes to page `page` (a destination of that page's
    object, named or given)."""
    shown = run("mutool", "show", pdf, "grep").stdout
    pages = re.findall(r"^(\d+) 0 obj <<.*/Type/Page>>", shown, re.M)
    links = [line for line in shown.splitlines() if "/Subtype/Link" in line and "/URI" not in line]
    if len(pages) < page or not links:
        return False
    # A named destination resolves through the names tree to [N 0 R /XYZ ...].
    names = re.findall(r"\((page-\d+)\)\s*\[(\d+) 0 R", shown)
    targets = {name: obj for name, obj in names}
    for line in links:
        named = re.search(r"/Dest\s*\(([^)]*)\)", line)
        given = re.search(r"/Dest\s*\[(\d+) 0 R", line)
        obj = targets.get(named.group(1)) if named else given.group(1) if given else None
        if obj == pages[page - 1]:
            return True
    return False


def run(*command):
    return subprocess.run(command, capture_output=True, text=True)


def main():
    xpsfilter = sys.argv[1]
    for tool in ("pdfinfo", "pdftotext", "pdftoppm", "mutool"):
        if not shutil.which(tool):
            print("%s is not installed: skipped" % tool)
            return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "report.xps")
        parts = outline_parts(ENTRIES)
        with open(FONT, "rb") as f:
            parts["Resources/f.ttf"] = f.read()
        parts["Resources/q.png"] = png(2, 2, lambda x, y: ((255, 0, 0), (0, 0, 255))[(x + y) % 2])
        parts["docProps/core.xml"] = CORE
        parts["_rels/.rels"] = RELS
        package(source, pages=PAGES, page_contents=CONTENTS, parts=parts)
        pdf = os.path.join(work, "report.pdf")
        made = run(xpsfilter, "pdf", source, "-o", pdf)
        if made.returncode != 0:
            print("pdf exits %d: %s" % (made.returncode, made.stderr))
            return 1
        info = run("pdfinfo", "-f", "1", "-l", "2", pdf).stdout
        sizes = re.findall(r"^Page +\d+ size: +([\d.]+) x ([\d.]+) pts", info, re.M)
        text = run("pdftotext", pdf, "-").stdout
        ours = run(xpsfilter, "text", source).stdout
        urls = run("pdfinfo", "-url", pdf).stdout
        outline = run("mutool", "show", pdf, "outline").stdout.splitlines()
        # The internal link's annotation: a GoTo to the second page's object.
        annotations = run("mutool", "show", pdf, "pages").stdout
        checks = [
            ("page sizes in points", sizes == [("612", "792"), ("300", "225")], sizes),
            ("title", re.search(r"^Title: +Quarterly report$", info, re.M), info),
            ("author", re.search(r"^Author: +Ada Lovelace$", info, re.M), info),
            # pdftotext marks right-to-left text with embedding controls, which are no words.
            ("the text is the text's",
             re.sub("[\u202a-\u202e]", "", text).split() == ours.split(), (text, ours)),
            ("the web link", "https://example.com/?a=1&b=2" in urls, urls),
            ("no script link", "javascript" not in urls and "javascript" not in
             run("mutool", "show", pdf, "trailer/Root").stdout, urls),
            ("the bookmarks, nested", [re.sub(r'^[+|-]?(\t+)"([^"]*)".*', r"\1\2", line)
                                       for line in outline] == ["\tReport", "\t\tAppendix"],
             outline),
            ("the link to page 2", internal_link_leads_to(pdf, 2), annotations),
        ]
        for name, passed, shown in checks:
            print("pdf: %s: %s" % (name, "yes" if passed else "no"))
            if not passed:
                failures.append("pdf: %s: %r" % (name, shown))
        # Each page rendered against our page image.
        subprocess.run([xpsfilter, "png", "-q", source, "-o", os.path.join(work, "png")],
                       check=True)
        subprocess.run(["pdftoppm", "-r", "96", "-png", pdf, os.path.join(work, "pdf")],
                       check=True)
        for page in (1, 2):
            ours_pixels = svg_pixels.read_png(os.path.join(work, "png", "page-%d.png" % page))[2]
            peer_pixels = svg_pixels.read_png(os.path.join(work, "pdf-%d.png" % page))[2]
            match = svg_pixels.ink_match(ours_pixels, peer_pixels)
            print("pdf: page %d rendered by pdftoppm against png: %.3f" % (page, match))
            if match < 0.98:
                failures.append("pdf: page %d matches its image at %.3f" % (page, match))
        # A file that can't be read leaves no PDF.
        broken = os.path.join(work, "broken.xps")
        with open(broken, "wb") as f:
            f.write(b"PK\x03\x04 not a package")
        failed = run(xpsfilter, "pdf", broken, "-o", os.path.join(work, "broken.pdf"))
        if failed.returncode != 1 or os.path.exists(os.path.join(work, "broken.pdf")):
            failures.append("pdf of a broken file: exit %d, a PDF %s" % (
                failed.returncode, "left" if os.path.exists(os.path.join(work, "broken.pdf"))
                else "not left"))
        missing = run(xpsfilter, "pdf", source)
        if missing.returncode != 2 or "needs -o" not in missing.stderr:
            failures.append("pdf without -o: exit %d, %r" % (missing.returncode, missing.stderr))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
