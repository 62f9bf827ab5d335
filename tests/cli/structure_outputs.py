"""`markdown` and `elements`: a document's headings, paragraphs, lists and tables from the
producer's story where a page has one, else from the layout, as Markdown and as JSON lines,
run as batches like `text` (-o, --pages, stdin). Fixture pages in DejaVu Sans Mono.

Usage: structure_outputs.py XPSFILTER
"""
import json
import os
import subprocess
import sys
import tempfile

from xps_fixture import image_fill, package, page_markup, png

MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
STRUCTURE = "http://schemas.microsoft.com/xps/2005/06/documentstructure"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def glyphs(name, x, y, text, size=12):
    return ('<Glyphs Name="%s" FontUri="/Resources/mono.ttf" FontRenderingEmSize="%d" '
            'OriginX="%s" OriginY="%s" UnicodeString="%s" Fill="#000000"/>'
            % (name, size, x, y, text))


def named(*names):
    return "".join('<NamedElement NameReference="%s"/>' % name for name in names)


# A page whose story gives a heading's paragraph, a paragraph over two lines, a list and a
# table: drawn so that the layout alone would read it otherwise (the list's second item above
# its first, the table's cells far apart).
STORY_PAGE = page_markup(
    glyphs("h", 96, 80, "Results", 24) + glyphs("p1", 96, 120, "The first line of a para-") +
    glyphs("p2", 96, 135, "graph goes on here.") + glyphs("i2", 96, 170, "second item") +
    glyphs("i1", 96, 190, "first item") + glyphs("c1", 96, 230, "Name") +
    glyphs("c2", 400, 230, "Size") + glyphs("c3", 96, 245, "a.xps") +
    glyphs("c4", 400, 245, "12"))
STORY = ('<StoryFragments xmlns="%s"><StoryFragment StoryName="Main">'
         '<ParagraphStructure>%s</ParagraphStructure><ParagraphStructure>%s</ParagraphStructure>'
         '<ListStructure><ListItemStructure><ParagraphStructure>%s</ParagraphStructure>'
         '</ListItemStructure><ListItemStructure><ParagraphStructure>%s</ParagraphStructure>'
         '</ListItemStructure></ListStructure><TableStructure><TableRowGroupStructure>'
         '<TableRowStructure><TableCellStructure>%s</TableCellStructure><TableCellStructure>%s'
         '</TableCellStructure></TableRowStructure><TableRowStructure><TableCellStructure>%s'
         '</TableCellStructure><TableCellStructure>%s</TableCellStructure></TableRowStructure>'
         '</TableRowGroupStructure></TableStructure></StoryFragment></StoryFragments>'
         % (STRUCTURE, named("h"), named("p1", "p2"), named("i1"), named("i2"), named("c1"),
            named("c2"), named("c3"), named("c4")))
STORY_MARKDOWN = ("<!-- page 1 -->\n\n# Results\n\nThe first line of a paragraph goes on here.\n\n"
                  "- first item\n\n- second item\n\n| Name | Size |\n| --- | --- |\n"
                  "| a.xps | 12 |\n\n")
# A page without a story: a heading by its size, a bulleted list, a table of aligned columns.
LAYOUT_PAGE = page_markup(
    glyphs("", 96, 80, "Summary", 24) + glyphs("", 96, 120, "- one") +
    glyphs("", 96, 135, "- two") + "".join(
        glyphs("", 96 + 150 * c, 170 + 15 * r, text)
        for r, cells in enumerate([["Name", "Size", "Kind"], ["a.xps", "12", "page"]])
        for c, text in enumerate(cells))).replace(' Name=""', "")
LAYOUT_MARKDOWN = ("<!-- page 2 -->\n\n# Summary\n\n- one\n\n- two\n\n| Name | Size | Kind |\n"
                   "| --- | --- | --- |\n| a.xps | 12 | page |\n\n")


def run(*args, stdin=None):
    result = subprocess.run(args, capture_output=True, input=stdin)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def main():
    xpsfilter = sys.argv[1]
    with open(MONO, "rb") as f:
        font = f.read()
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "report.xps")
        package(path, pages=[STORY_PAGE, LAYOUT_PAGE], parts={
            "Resources/mono.ttf": font,
            "Documents/1/Pages/_rels/1.fpage.rels":
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                'relationships"><Relationship Id="s" Type="http://schemas.microsoft.com/xps/'
                '2005/06/storyfragments" Target="1.frag"/></Relationships>',
            "Documents/1/Pages/1.frag": STORY})
        cases = [
            ("the story where there is one, else the layout", [], STORY_MARKDOWN + LAYOUT_MARKDOWN),
            ("--pages", ["--pages", "2"], LAYOUT_MARKDOWN),
        ]
        for name, args, expected in cases:
            code, out, err = run(xpsfilter, "markdown", *args, path)
            check(code == 0 and out == expected, "markdown %s: %r (%s)" % (name, out, err))
        code, out, err = run(xpsfilter, "markdown", "--structure=layout", "--pages", "1", path)
        check(code == 0 and "- first item" not in out and "first item" in out,
              "--structure=layout reads the story page's layout: %r (%s)" % (out, err))
        code, out, err = run(xpsfilter, "markdown", "--structure=story", "--pages", "2", path)
        check(code == 0 and out == "<!-- page 2 -->\n\n",
              "--structure=story gives a page without a story nothing: %r (%s)" % (out, err))
        # Elements: JSON lines of typed elements with their source.
        code, out, err = run(xpsfilter, "elements", path)
        elements = [json.loads(line) for line in out.splitlines()] if code == 0 else []
        check([(e["type"], e["source"], e["page"]) for e in elements] ==
              [("heading", "story", 1), ("paragraph", "story", 1), ("list_item", "story", 1),
               ("list_item", "story", 1), ("table", "story", 1), ("heading", "layout", 2),
               ("list_item", "layout", 2), ("list_item", "layout", 2), ("table", "layout", 2)],
              "elements: %r (%s)" % (out, err))
        table = next((e for e in elements if e["type"] == "table"), {"rows": []})
        check([[cell["text"] for cell in row] for row in table["rows"]] ==
              [["Name", "Size"], ["a.xps", "12"]], "a table's rows: %r" % table)
        check(all(len(e["bbox"]) == 4 and e["bbox"][2] > 0 for e in elements),
              "every element has its box: %r" % elements)
        # Batches: a folder of outputs, and stdin.
        other = os.path.join(work, "other.xps")
        package(other, page=LAYOUT_PAGE, parts={"Resources/mono.ttf": font})
        out_dir = os.path.join(work, "md")
        code, _, err = run(xpsfilter, "markdown", "-o", out_dir, path, other)
        written = sorted(os.listdir(out_dir)) if os.path.isdir(out_dir) else []
        check(code == 0 and written == ["other.md", "report.md"],
              "markdown -o DIR writes %r (%s)" % (written, err))
        with open(path, "rb") as f:
            code, out, err = run(xpsfilter, "elements", "-", stdin=f.read())
        check(code == 0 and len(out.splitlines()) == len(elements),
              "elements of stdin: %r (%s)" % (out, err))
        # Headers and footers: the same text at the same place on other pages, the digits aside.
        furnished = os.path.join(work, "furnished.xps")
        package(furnished, pages=[page_markup(
            glyphs("", 96, 40, "Quarterly report") + glyphs("", 96, 200, "Body of page %d." % n) +
            glyphs("", 96, 1000, "Page %d of 4" % n)).replace(' Name=""', "")
            for n in range(1, 5)], parts={"Resources/mono.ttf": font})
        code, out, err = run(xpsfilter, "elements", furnished)
        types = [json.loads(line)["type"] for line in out.splitlines()] if code == 0 else []
        check(types == ["header", "paragraph", "page_number"] * 4, "furniture: %r (%s)" % (types, err))
        code, out, err = run(xpsfilter, "markdown", furnished)
        check(code == 0 and "Quarterly" not in out and "Page 1 of 4" not in out and
              "Body of page 4." in out, "markdown leaves furniture out: %r (%s)" % (out, err))
        code, out, err = run(xpsfilter, "markdown", "--keep-furniture", "--pages", "1", furnished)
        check(code == 0 and out == "<!-- page 1 -->\n\nQuarterly report\n\nBody of page 1.\n\n"
              "Page 1 of 4\n\n", "--keep-furniture keeps it: %r (%s)" % (out, err))
        # Stories that break at a page's end and go on on the next: one paragraph, however many
        # pages it crosses; a story that breaks on every page (a cycle of breaks) is joined
        # across 64 pages at most, and loses nothing.
        rels = ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                'relationships"><Relationship Id="s" Type="http://schemas.microsoft.com/xps/'
                '2005/06/storyfragments" Target="%d.frag"/></Relationships>')
        fragment = ('<StoryFragments xmlns="%s"><StoryFragment StoryName="Main">%s'
                    '</StoryFragment></StoryFragments>')

        def broken_story(path, pages):
            """Pages of paragraphs, each (text, breaks before, breaks after), one a page."""
            markups, parts = [], {"Resources/mono.ttf": font}
            for n, paragraphs in enumerate(pages, 1):
                content, story = "", ""
                for i, (text, before, after) in enumerate(paragraphs):
                    name = "p%d_%d" % (n, i)
                    content += glyphs(name, 96, 80 + 40 * i, text)
                    story += ("<StoryBreak/>" if before else "") + (
                        "<ParagraphStructure>%s</ParagraphStructure>" % named(name)) + (
                        "<StoryBreak/>" if after else "")
                markups.append(page_markup(content))
                parts["Documents/1/Pages/_rels/%d.fpage.rels" % n] = rels % n
                parts["Documents/1/Pages/%d.frag" % n] = fragment % (STRUCTURE, story)
            package(path, pages=markups, parts=parts)

        cycle = [[("w%d" % n, True, True)] for n in range(1, 71)]
        for name, pages, expected in [
            ("across two pages",
             [[("The sentence goes", False, True)],
              [("on here.", True, False), ("Next one.", False, False)]],
             "<!-- page 1 -->\n\nThe sentence goes on here.\n\n<!-- page 2 -->\n\n"
             "Next one.\n\n"),
            ("across three pages",
             [[("Before.", False, False), ("One", False, True)], [("long", True, True)],
              [("sentence.", True, False)]],
             "<!-- page 1 -->\n\nBefore.\n\nOne long sentence.\n\n<!-- page 2 -->\n\n"
             "<!-- page 3 -->\n\n"),
            ("a break on every page", cycle,
             "<!-- page 1 -->\n\n" + " ".join("w%d" % n for n in range(1, 66)) + "\n\n" +
             "".join("<!-- page %d -->\n\n" % n for n in range(2, 67)) +
             "w66 w67 w68 w69 w70\n\n" +
             "".join("<!-- page %d -->\n\n" % n for n in range(67, 71))),
        ]:
            broken = os.path.join(work, "broken.xps")
            broken_story(broken, pages)
            code, out, err = run(xpsfilter, "markdown", broken)
            check(code == 0 and out == expected, "a story %s: %r (%s)" % (name, out, err))
        # --images: the images the pages paint written below the folder at their parts' paths,
        # and shown where they stand: named from the Markdown file's folder, or as given.
        picture = png(2, 2, lambda x, y: (255 * x, 0, 255 * y))
        pictured = [os.path.join(work, name) for name in ("one.xps", "two.xps")]
        for path in pictured:
            package(path, page=page_markup(
                glyphs("", 96, 100, "Above.") + image_fill("/Resources/a.png", 96, 150) +
                glyphs("", 96, 400, "Below.")).replace(' Name=""', ""),
                parts={"Resources/mono.ttf": font, "Resources/a.png": picture})
        images = os.path.join(work, "images")
        markdown = os.path.join(work, "md", "one.md")
        code, out, err = run(xpsfilter, "markdown", "--images", images, "-o", markdown,
                             pictured[0])
        with open(markdown) as f:
            written = f.read() if code == 0 else ""
        check(written == "<!-- page 1 -->\n\nAbove.\n\n![](../images/Resources/a.png)\n\n"
              "Below.\n\n", "markdown --images: %r (%s)" % (written, err))
        with open(os.path.join(images, "Resources", "a.png"), "rb") as f:
            check(f.read() == picture, "markdown --images wrote another image")
        code, out, err = run(xpsfilter, "elements", "--images", images, *pictured)
        shown = [json.loads(line).get("image") for line in out.splitlines() if '"figure"' in line]
        check(code == 0 and shown == [os.path.join(images, "one", "Resources", "a.png"),
                                      os.path.join(images, "two", "Resources", "a.png")] and
              all(os.path.exists(path) for path in shown),
              "elements --images of two inputs: %r (%s)" % (shown, err))
        code, out, err = run(xpsfilter, "markdown", pictured[0])
        check(code == 0 and "![" not in out, "markdown shows images without --images: %r" % out)
        # A letterhead's logo, the same image at the same place on every page, is furniture:
        # Markdown leaves it out and writes no file for it; the elements say it is a header.
        lettered = os.path.join(work, "letters.xps")
        package(lettered, pages=[page_markup(
            image_fill("/Resources/a.png", 96, 30, 40) + glyphs("", 96, 200, "Letter %d." % n)
            ).replace(' Name=""', "") for n in (1, 2, 3)],
            parts={"Resources/mono.ttf": font, "Resources/a.png": picture})
        logos = os.path.join(work, "logos")
        code, out, err = run(xpsfilter, "markdown", "--images", logos, lettered)
        check(code == 0 and "![" not in out and "Letter 3." in out and not os.path.exists(logos),
              "markdown --images of a letterhead: %r (%s)" % (out, err))
        code, out, err = run(xpsfilter, "elements", "--images", logos, lettered)
        types = [json.loads(line)["type"] for line in out.splitlines()] if code == 0 else []
        check(types == ["header", "paragraph"] * 3 and os.path.exists(logos),
              "elements --images of a letterhead: %r (%s)" % (types, err))
        # A drawing (a chart's bars) is shown as the page's SVG cut to its box.
        charted = os.path.join(work, "chart.xps")
        bars = "".join('<Path Data="M %d,300 L %d,300 %d,%d %d,%d Z" Fill="#FF3060C0"/>'
                       % (96 + 20 * n, 112 + 20 * n, 112 + 20 * n, 250 - 10 * n, 96 + 20 * n,
                          250 - 10 * n) for n in range(10))
        package(charted, page=page_markup(glyphs("", 96, 100, "Above.") + bars +
                                          glyphs("", 96, 400, "Below.")).replace(' Name=""', ""),
                parts={"Resources/mono.ttf": font})
        drawn = os.path.join(work, "drawn")
        code, out, err = run(xpsfilter, "markdown", "--images", drawn, charted)
        figure = os.path.join(drawn, "figures", "page-1-1.svg")
        check(code == 0 and "![](%s)" % figure in out and os.path.exists(figure),
              "markdown --images of a drawing: %r (%s)" % (out, err))
        if os.path.exists(figure):
            with open(figure) as f:
                check('viewBox="96 160 196 140"' in f.read(), "the drawing's SVG is not its box")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
