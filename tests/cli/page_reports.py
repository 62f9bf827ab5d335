#!/usr/bin/env python3
"""What the command says of damaged pages and of pages whose text is drawn as shapes.

    tests/cli/page_reports.py XPSFILTER

A package of three pages, the second cut off in the middle of its markup: `text` gives the text
of all three with exit 0 and names the second page on stderr; with --strict it exits 1 and
writes no output (`text`, `info`, `svg`), leaving an earlier one as it was; `info`
marks that page "markup_ended_early". A page of 100 black squares and no text is named by
`text --warn-empty` and marked "text_drawn_as_shapes" by `info`, and a page of many colours is
not. Of 150 damaged pages, the first 100 are named and the rest counted in one line.
"""
import json
import os
import subprocess
import sys
import tempfile

from xps_fixture import package, page_markup

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def glyphs(text, y):
    return ('<Glyphs FontUri="/Resources/f.ttf" FontRenderingEmSize="16" OriginX="96" '
            'OriginY="%d" UnicodeString="%s" Fill="#000000"/>' % (y, text))


def squares(count, colors):
    return "".join('<Path Data="M %d,%d l 4,0 0,4 -4,0 Z" Fill="%s"/>'
                   % (10 + (i % 50) * 8, 10 + (i // 50) * 8, colors[i % len(colors)])
                   for i in range(count))


def main():
    xpsfilter = sys.argv[1]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)

    with open(FONT, "rb") as f:
        font = f.read()
    with tempfile.TemporaryDirectory() as work:
        damaged = os.path.join(work, "damaged.xps")
        second = page_markup(glyphs("second page kept", 100) + glyphs("second page lost", 200))
        cut = second[:second.index("second page lost") - 40]
        package(damaged, pages=[page_markup(glyphs("first page", 100)), cut,
                                page_markup(glyphs("third page", 100))],
                parts={"Resources/f.ttf": font})
        text = run(xpsfilter, "text", damaged)
        check(text.returncode == 0, "text of a damaged page exits %d" % text.returncode)
        check("second page kept" in text.stdout and "third page" in text.stdout,
              "the text around the cut is not all there: %r" % text.stdout)
        check(damaged + ": document 1, page 2: the page markup ends early; its text up to there "
              "is kept" in text.stderr, "text does not name the damaged page: %r" % text.stderr)
        check(text.stderr.count("\n") == 1, "text says more than the one line: %r" % text.stderr)
        strict = run(xpsfilter, "text", "--strict", damaged)
        check(strict.returncode == 1, "text --strict of a damaged page exits %d" % strict.returncode)
        # A file that --strict fails writes no output, and an earlier one stays as it was.
        earlier = os.path.join(work, "out", "damaged.txt")
        os.makedirs(os.path.dirname(earlier))
        with open(earlier, "w") as f:
            f.write("earlier")
        for command in ("text", "info"):
            run(xpsfilter, command, "--strict", damaged, "-o", os.path.join(work, "out") + "/")
        with open(earlier) as f:
            check(f.read() == "earlier", "text --strict wrote over the earlier output")
        check(not os.path.exists(os.path.join(work, "out", "damaged.json")),
              "info --strict left an output")
        pages = os.path.join(work, "pages")
        run(xpsfilter, "svg", "--strict", damaged, "-o", pages)
        check(not os.path.exists(pages), "svg --strict left its folder of pages")
        os.makedirs(pages)
        with open(os.path.join(pages, "page-1.svg"), "w") as f:
            f.write("earlier")
        run(xpsfilter, "svg", "--strict", damaged, "-o", pages)
        check(os.listdir(pages) == ["page-1.svg"] and
              open(os.path.join(pages, "page-1.svg")).read() == "earlier",
              "svg --strict changed the earlier pages: %r" % os.listdir(pages))
        check(run(xpsfilter, "info", "--strict", damaged).returncode == 1,
              "info --strict of a damaged page exits 0")
        info = json.loads(run(xpsfilter, "info", damaged).stdout)
        check([p["markup_ended_early"] for p in info["pages"]] == [False, True, False],
              "info marks %r" % [p["markup_ended_early"] for p in info["pages"]])

        # Past 100 pages, the rest are counted in one line: a document of a million unreadable
        # pages writes no million lines.
        many = os.path.join(work, "many.xps")
        package(many, pages=[page_markup("")] * 150, parts={
            "Documents/1/Pages/%d.fpage" % (i + 1): "<FixedPage" for i in range(150)})
        named = run(xpsfilter, "text", many).stderr.splitlines()
        check(len(named) == 101 and named[99].startswith(many + ": document 1, page 100: ") and
              named[100] == many + ": and 50 more pages whose markup is cut off or can't be "
              "read", "150 damaged pages are told in %d lines, the last %r"
              % (len(named), named[-1:]))

        # Form feeds stand between pages: an empty last page keeps the one before it, and the
        # text of some pages has none after the last of them.
        empty_last = os.path.join(work, "empty-last.xps")
        package(empty_last, pages=[page_markup(glyphs("first page", 100)), page_markup("")],
                parts={"Resources/f.ttf": font})
        whole = run(xpsfilter, "text", empty_last).stdout
        check(whole == "first page\n\f", "the text of an empty last page: %r" % whole)
        first = run(xpsfilter, "text", "--pages", "1", empty_last).stdout
        check(first == "first page\n", "the text of page 1 of 2: %r" % first)

        shapes = os.path.join(work, "shapes.xps")
        package(shapes, pages=[page_markup(squares(100, ["#000000"])),
                               page_markup(squares(100, ["#%02x0000" % (i * 20) for i in range(12)])),
                               page_markup(glyphs("text", 100) + squares(100, ["#000000"]))],
                parts={"Resources/f.ttf": font})
        warned = run(xpsfilter, "text", "--warn-empty", shapes)
        check(warned.returncode == 0, "text --warn-empty exits %d" % warned.returncode)
        check(warned.stderr == shapes + ": document 1, page 1: no text, only shapes that look like "
              "text (it needs OCR)\n", "text --warn-empty says %r" % warned.stderr)
        check(run(xpsfilter, "text", shapes).stderr == "", "text warns without --warn-empty")
        info = json.loads(run(xpsfilter, "info", shapes).stdout)
        flags = [p["text_drawn_as_shapes"] for p in info["pages"]]
        check(flags == [True, False, False], "info flags %r" % flags)
        # What svg could not draw it names on stderr, once for the file: here two colours that
        # can't be read, which info counts on the page.
        unreadable = os.path.join(work, "colours.xps")
        package(unreadable, page=page_markup(
            '<Path Data="M 0,0 L 10,0 10,10 Z" Fill="#XYZ"/>'
            '<Path Data="M 0,0 L 10,0 10,10 Z" Fill="sc#1,2"/>'
            '<Path Data="M 0,0 L 10,0 10,10 Z" Fill="#FF0000"/>'))
        svg = run(xpsfilter, "svg", unreadable, "-o", os.path.join(work, "colours"))
        check(svg.returncode == 0 and svg.stderr == unreadable + ": 2 brushes not drawn: colours "
              "that can't be read, or visual brushes whose content is not read\n",
              "svg of unreadable colours: exit %d, %r" % (svg.returncode, svg.stderr))
        info = json.loads(run(xpsfilter, "info", unreadable).stdout)
        check(info["pages"][0]["dropped"]["unusable_brushes"] == 2,
              "info's count of unusable brushes: %r" % info["pages"][0]["dropped"])
        # Context colours whose profile part is missing are drawn from their channels (CMYK
        # here: cyan), said once for the file and counted on the page.
        no_profile = os.path.join(work, "no-profile.xps")
        package(no_profile, page=page_markup(
            '<Path Data="M 0,0 L 10,0 10,10 Z" Fill="ContextColor /x.icc 1,1,0,0,0"/>'
            '<Path Data="M 0,0 L 10,0 10,10 Z" Fill="ContextColor /x.icc 1,1,0,0,0"/>'))
        svg = run(xpsfilter, "svg", no_profile, "-o", os.path.join(work, "no-profile"))
        check(svg.returncode == 0 and svg.stderr == no_profile + ": 2 colours drawn from their "
              "channels alone: their colour profiles are missing or can't be used\n",
              "svg of colours without their profile: exit %d, %r" % (svg.returncode, svg.stderr))
        drawn = open(os.path.join(work, "no-profile", "page-1.svg"), encoding="utf-8").read()
        check(drawn.count('fill="#00ffff"') == 2, "the colours drawn: %s" % drawn)
        info = json.loads(run(xpsfilter, "info", no_profile).stdout)
        check(info["pages"][0]["dropped"]["colours_without_profile"] == 2,
              "info's count of colours without their profile: %r" % info["pages"][0]["dropped"])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
