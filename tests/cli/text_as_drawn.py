"""The text of a page is what the page shows: characters in the order they are drawn, runs
drawn again over themselves (shadows) read once, word gaps found in fonts whose space is wide,
characters taken from the glyphs where the string holds something else, runs whose characters
are a font's own codes left out and said so, no control character but tab (C1 controls
are read as Windows-1252), and the text of visual brushes read where they paint it. Fixture
pages in DejaVu Sans Mono, whose every glyph advances 1233/2048 em, so that runs can be placed
letter by letter.

Usage: text_as_drawn.py XPSFILTER
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

from xps_fixture import as_symbol_font, package, page_markup

MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
EM = 20
ADVANCE = EM * 1233 / 2048  # every glyph's, in page units

HEBREW = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"  # "hello world"
PRICE = "\u05de\u05d7\u05d9\u05e8"  # "price"

failures = []


def glyph_indices(font, text):
    """The glyphs the font's (3, 1) format 4 character map gives the characters of `text`."""
    tables = {font[12 + 16 * i:16 + 16 * i]: struct.unpack(">II", font[20 + 16 * i:28 + 16 * i])
              for i in range(struct.unpack(">H", font[4:6])[0])}
    cmap = tables[b"cmap"][0]
    for i in range(struct.unpack(">H", font[cmap + 2:cmap + 4])[0]):
        platform, encoding, offset = struct.unpack(">HHI", font[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
        if (platform, encoding) == (3, 1):
            sub = cmap + offset
            break
    segments = struct.unpack(">H", font[sub + 6:sub + 8])[0] // 2
    array = lambda at: struct.unpack(">%dH" % segments, font[at:at + 2 * segments])
    ends, starts = array(sub + 14), array(sub + 16 + 2 * segments)
    deltas, ranges_at = array(sub + 16 + 4 * segments), sub + 16 + 6 * segments
    ranges = array(ranges_at)
    glyphs = []
    for c in map(ord, text):
        s = next(i for i in range(segments) if ends[i] >= c)
        if ranges[s] == 0:
            glyphs.append((c + deltas[s]) & 0xFFFF)
        else:
            at = ranges_at + 2 * s + ranges[s] + 2 * (c - starts[s])
            glyphs.append((struct.unpack(">H", font[at:at + 2])[0] + deltas[s]) & 0xFFFF)
    return glyphs


with open(MONO, "rb") as f:
    FONT = f.read()


def symbol_glyphs(x, y, text):
    return glyphs(x, y, text).replace("/Resources/mono.ttf", "/Resources/symbol.ttf")


def named_glyphs(characters, shown, more=""):
    """A run whose characters are `characters` and whose Indices name the glyphs of `shown`."""
    return 'Indices="%s" %s' % (";".join(map(str, glyph_indices(FONT, shown))), more)


def check(condition, message):
    if not condition:
        failures.append(message)


def glyphs(x, y, text, more=""):
    return ('<Glyphs FontUri="/Resources/mono.ttf" FontRenderingEmSize="%d" OriginX="%s" '
            'OriginY="%s" UnicodeString="%s" Fill="#000000" %s/>' % (EM, x, y, text, more))


def spaced(words, gap_ems, letter_spacing_ems=0):
    """The words in one run without spaces, each gap folded into the advance of the letter
    before it (`gap_ems` more than its natural advance), every letter spaced out by
    `letter_spacing_ems`."""
    text = "".join(words)
    natural = 100 * 1233 / 2048
    ends = {sum(len(w) for w in words[:i + 1]) - 1 for i in range(len(words) - 1)}
    indices = ";".join(",%.3f" % (natural + 100 * (letter_spacing_ems +
                                                    (gap_ems if i in ends else 0)))
                       for i in range(len(text)))
    return text, 'Indices="%s"' % indices


KEYS = 'xmlns:x="http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key"'
AREA = "M 96,80 L 496,80 496,180 96,180 Z"


def visual_brush(content, more="", viewport="96,80,400,100"):
    """A VisualBrush whose Visual is `content`, its 200 by 50 viewbox stretched onto `viewport`:
    twice the size, from (96, 80), by default."""
    return ('<VisualBrush Viewbox="0,0,200,50" Viewport="%s" ViewboxUnits="Absolute" '
            'ViewportUnits="Absolute" %s><VisualBrush.Visual>%s</VisualBrush.Visual></VisualBrush>'
            % (viewport, more, content))


def filled_with(brush, more="", properties=""):
    return ('<Path Data="%s" %s>%s<Path.Fill>%s</Path.Fill></Path>'
            % (AREA, more, properties, brush))


def with_resources(entries, content):
    return ('<Canvas><Canvas.Resources><ResourceDictionary %s>%s</ResourceDictionary>'
            '</Canvas.Resources>%s</Canvas>' % (KEYS, entries, content))


def shadowed_letters(word, x, y):
    """Each letter a run of its own, its grey shadow half a unit down and right drawn first."""
    return "".join(glyphs(x + i * ADVANCE + 0.5, y + 0.5, letter, 'Fill="#808080"') +
                   glyphs(x + i * ADVANCE, y, letter) for i, letter in enumerate(word))


# name, page content, the lines of `text` and of `text --layout` (of `text` alone where the
# layout's own joining of overlapping runs is not what the case is about, marked "text"), the
# count of `--runs` lines.
CASES = [
    ("a shadowed run", glyphs(96.5, 100.5, "Heading", 'Fill="#808080"') +
     glyphs(96, 100, "Heading"), ["Heading"], "both", 2),
    ("a heading shadowed letter by letter", shadowed_letters("SPECTRUM", 96, 100),
     ["SPECTRUM"], "both", 16),
    ("an outline drawn three times", glyphs(96, 100, "Bold") + glyphs(96.8, 100, "Bold") +
     glyphs(97.6, 100, "Bold"), ["Bold"], "both", 3),
    ("the same word on the next line", glyphs(96, 100, "again") + glyphs(96, 130, "again"),
     ["again", "again"], "both", 2),
    ("the same word a word further on", glyphs(96, 100, "so") + glyphs(96 + 3 * ADVANCE, 100, "so"),
     ["so so"], "both", 2),
    ("the same word at another size",
     glyphs(96, 100, "big") + glyphs(96, 100, "big").replace('EmSize="20"', 'EmSize="40"'),
     ["big", "big"], "text", 2),
    # Order from where the glyphs are drawn.
    ("left-to-right letters laid right to left",
     glyphs(700, 100, "tseT seirtemoeG dna shtaP SPX", 'BidiLevel="1"'),
     ["XPS Paths and Geometries Test"], "both", 1),
    ("Hebrew in reading order at an odd level",
     glyphs(700, 100, HEBREW, 'BidiLevel="1"'), [HEBREW], "both", 1),
    ("Hebrew written in the order it is seen, at an even level",
     glyphs(96, 100, HEBREW[::-1]), [HEBREW], "both", 1),
    ("a number in a run of its own inside Hebrew",
     glyphs(700, 100, PRICE, 'BidiLevel="1"') +
     glyphs(700 - (len(PRICE) + 4) * ADVANCE, 100, "120", 'BidiLevel="2"'),
     [PRICE + " 120"], "both", 2),
    ("a Latin word of two runs inside a Hebrew line",
     glyphs(700, 100, PRICE, 'BidiLevel="1"') +
     glyphs(700 - (len(PRICE) + 10) * ADVANCE, 100, "USA", 'BidiLevel="2"') +
     glyphs(700 - (len(PRICE) + 6) * ADVANCE, 100, "Today", 'BidiLevel="2"') +
     glyphs(700 - (len(PRICE) + 11) * ADVANCE, 100, HEBREW, 'BidiLevel="1"'),
     [PRICE + " USA Today " + HEBREW], "both", 4),
    # Characters from the glyphs where the string holds something else.
    ("glyph numbers for characters, as some converters write them",
     glyphs(96, 100, "&#x85;&#x91;&#x95;", named_glyphs("", "cos")), ["cos"], "both", 1),
    ("a run named by its glyphs alone",
     glyphs(96, 100, "", named_glyphs("", "Index")).replace('UnicodeString="" ', ""),
     ["Index"], "both", 1),
    ("a glyph of its own for one character keeps the character",
     glyphs(96, 100, "fine", named_glyphs("", "fino")), ["fine"], "both", 1),
    # A font that only the producer can read: no Unicode map, no glyph names, codes beyond ASCII.
    ("a symbol font's own codes are left out",
     symbol_glyphs(96, 100, "&#xF0C6;&#xF0B1;&#xF0B2;&#xF0BB;") + glyphs(96, 130, "Zone"),
     ["Zone"], "both", 2),
    ("a symbol font whose codes are ASCII is text",
     symbol_glyphs(96, 100, "&#xF05A;&#xF06F;&#xF06E;&#xF065;"), ["Zone"], "both", 1),
    # A monospaced font's space is 0.6 em wide: word gaps narrower than a space are still gaps.
    ("word gaps of 0.3 em in a font whose space is wide",
     glyphs(96, 100, *spaced(["The", "new", "navigation"], 0.3)), ["The new navigation"], "both",
     1),
    ("letter spacing of a tenth of an em is no gap",
     glyphs(96, 100, *spaced(["spaced"], 0, 0.1)), ["spaced"], "both", 1),
    # Windows-1252 bytes written as characters, and controls that no text should hold.
    ("C1 controls as Windows-1252, other controls left out",
     glyphs(96, 100, "&#x85;&#x91;quoted&#x92; &#x95; item&#x3;&#x81;&#xD;&#x9F;"),
     ["\u2026\u2018quoted\u2019 \u2022 item\u0178"], "both", 1),
    ("DEL as the blank it is drawn for", glyphs(96, 100, "2012-07-10&#x7F;18:43"),
     ["2012-07-10 18:43"], "both", 1),
    ("a tab kept", glyphs(96, 100, "a&#x9;b"), ["a\tb"], "both", 1),
    # A VisualBrush's content is part of the page, where its viewport and transforms put it: at
    # twice its size from (96, 80), "Right" stands on the baseline of "Left" (y 120).
    ("text inside a visual brush, placed by its viewport",
     glyphs(96, 120, "Left") +
     filled_with(visual_brush("<Canvas>%s</Canvas>" % glyphs(3 * ADVANCE, 20, "Right"))),
     ["Left Right"], "both", 2),
    ("a Path's own transform moves its brush's content",
     glyphs(96, 120, "Left") +
     filled_with(visual_brush(glyphs(0, 20, "Moved"), viewport="0,80,400,100"),
                 properties='<Path.RenderTransform><MatrixTransform Matrix="1,0,0,1,%s,0"/>'
                 '</Path.RenderTransform>' % (96 + 5 * ADVANCE)),
     ["Left Moved"], "both", 2),
    ("a brush resource painted twice reads twice",
     with_resources(visual_brush(glyphs(0, 20, "Twice"), 'x:Key="b"'),
                    '<Path Data="%s" Fill="{StaticResource b}"/>'
                    '<Path Data="%s" Fill="{StaticResource b}" RenderTransform="1,0,0,1,0,200"/>'
                    % (AREA, AREA)), ["Twice", "Twice"], "both", 2),
    ("a Visual resource named by its brush",
     with_resources('<Canvas x:Key="v">%s</Canvas>' % glyphs(0, 20, "Named"),
                    filled_with(visual_brush("", 'Visual="{StaticResource v}"'))),
     ["Named"], "both", 1),
    ("a brush that paints with itself ends",
     with_resources(visual_brush('<Canvas>%s<Path Data="M 0,0 L 200,0 200,50 0,50 Z" '
                                 'Fill="{StaticResource b}"/></Canvas>' % glyphs(0, 20, "Deep"),
                                 'x:Key="b"', viewport="0,60,200,50"),
                    '<Path Data="%s" Fill="{StaticResource b}"/>' % AREA),
     ["Deep"] * 8, "both", 8),
    ("a brush whose viewbox is empty paints nothing",
     filled_with(visual_brush(glyphs(0, 20, "Hidden")).replace("0,0,200,50", "0,0,0,50")) +
     glyphs(96, 300, "Shown"), ["Shown"], "both", 1),
]


def run(*args):
    result = subprocess.run(args, capture_output=True)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")


def lines_of(text):
    return [line for line in text.replace("\f", "\n").split("\n") if line]


def main():
    xpsfilter = sys.argv[1]
    font = FONT
    with tempfile.TemporaryDirectory() as work:
        for name, content, expected, readings, runs in CASES:
            path = os.path.join(work, "page.xps")
            package(path, page=page_markup(content),
                    parts={"Resources/mono.ttf": font, "Resources/symbol.ttf": as_symbol_font(font)})
            for args in (["text"], ["text", "--layout"])[:2 if readings == "both" else 1]:
                code, out, err = run(xpsfilter, *args, path)
                check(code == 0 and lines_of(out) == expected,
                      "%s: %s gives %r (%s)" % (name, " ".join(args), lines_of(out), err))
            if readings == "both":
                code, out, _ = run(xpsfilter, "text", "--layout", "--json", path)
                got = [json.loads(line)["text"] for line in out.split("\n") if line]
                check(got == expected, "%s: text --layout --json gives %r" % (name, got))
            code, out, _ = run(xpsfilter, "text", "--runs", "--keep-unreadable", path)
            check(len(lines_of(out)) == runs, "%s: --runs gives %r" % (name, lines_of(out)))
        # Advances that overflow the pen in a run laid right to left: every letter is kept.
        letters = "\u05d0\u05d1\u05d2\u05d3\u05d4\u05d5" * 5
        advances = ";".join(",%s" % v for v in ["1e307", "1e307", "-1e307"] * 10)
        path = os.path.join(work, "overflow.xps")
        package(path, page=page_markup(glyphs(700, 100, letters,
                                              'BidiLevel="1" Indices="%s"' % advances)),
                parts={"Resources/mono.ttf": font})
        for args in (["text"], ["text", "--layout"]):
            code, out, err = run(xpsfilter, *args, path)
            check(code == 0 and sorted(out.replace(" ", "").strip()) == sorted(letters),
                  "overflowing advances: %s gives %r (%s)" % (" ".join(args), out, err))
        # Unreadable runs are said so, counted per page, and kept when asked for.
        path = os.path.join(work, "symbol.xps")
        package(path, page=page_markup(symbol_glyphs(96, 100, "&#xF0C6;&#xF0B1;")),
                parts={"Resources/symbol.ttf": as_symbol_font(font)})
        code, out, err = run(xpsfilter, "text", "--warn-empty", path)
        check(code == 0 and "page 1: 1 run of text that can't be read" in err,
              "--warn-empty of an unreadable run: %r" % err)
        code, out, err = run(xpsfilter, "text", "--keep-unreadable", path)
        check(lines_of(out) == ["\u00c6\u00b1"], "--keep-unreadable gives %r" % lines_of(out))
        code, out, err = run(xpsfilter, "info", path)
        dropped = json.loads(out)["pages"][0]["dropped"]
        check(dropped.get("unreadable_text") == 1, "info's page says %r" % dropped)
        # A visual's content is new information: the base stream has none of it, and `svg` draws
        # it where the path's area clips it; a brush nested past the bound is said unusable.
        path = os.path.join(work, "visual.xps")
        package(path, page=page_markup(filled_with(visual_brush(glyphs(0, 20, "Drawn")))),
                parts={"Resources/mono.ttf": font})
        for args in (["dump"], ["dump", "--text-only"]):
            code, out, _ = run(xpsfilter, *args, path)
            check(code == 0 and '"OutChar"' not in out, "%s has the visual's text" % args)
        pages = os.path.join(work, "pages")
        code, _, err = run(xpsfilter, "svg", "-o", pages, path)
        svg = open(os.path.join(pages, "page-1.svg")).read() if code == 0 else ""
        check(svg.count("<use ") == 5 and '<path d="M96 80 L496 80 496 180 96 180 Z' in svg,
              "svg of a visual's text: %s %r" % (err, svg[:600]))
        path = os.path.join(work, "deep.xps")
        package(path, page=page_markup(
            next(content for name, content, *_ in CASES if name.startswith("a brush that paints"))), parts={"Resources/mono.ttf": font})
        code, out, _ = run(xpsfilter, "info", path)
        dropped = json.loads(out)["pages"][0]["dropped"]
        check(dropped.get("unusable_brushes") == 1, "a brush nested too deep: %r" % dropped)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
