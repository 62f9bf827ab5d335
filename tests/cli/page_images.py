#!/usr/bin/env python3
"""`xpsfilter png` of fixture pages, against the images they must give.

    tests/cli/page_images.py XPSFILTER

The drawings of the SVG pixel test's first page (a solid fill, a clip inside a clip, an opacity
on a canvas, a linear gradient, a dashed stroke, an image brush with a viewbox, tiled, flipped
and relative to the outline's bounds) are rendered to PNG and compared colour by colour with the
expected image, as that test compares the SVG. The page is drawn again at 192 pixels an inch,
twice the size, and fitted to thumbnails of a width, a height and both; three pages are named as
svg names them. The SVG test's brushes page (visual brushes tiled, flipped and once, strokes
painted with a gradient, an image and a visual brush) and its masks page (gradient masks over a
Path and, relative to its content's bounds, over a Canvas; an image's alpha) are compared the
same way. Glyphs of an embedded font (DejaVu Sans) set sideways
and upright, and a letter with bold simulation, must match MuPDF's rendering of them (ink
F-measure at least 0.95; the stems' widths within a pixel). Without -o the command says what it
needs.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import svg_pixels
from xps_fixture import package, png


def drawn_both(xpsfilter, work, name, page):
    """The page in DejaVu Sans drawn by `xpsfilter png` and by MuPDF: their pixels."""
    source = os.path.join(work, name + ".xps")
    with open(svg_pixels.FONT, "rb") as f:
        package(source, page, {"Documents/1/Resources/f.ttf": f.read()})
    subprocess.run([xpsfilter, "png", "-q", source, "-o", os.path.join(work, name)], check=True)
    peer = os.path.join(work, name + "-mupdf.png")
    subprocess.run(["mutool", "draw", "-q", "-r", "96", "-c", "rgb", "-o", peer, source],
                   check=True, stderr=subprocess.DEVNULL)
    ours = svg_pixels.read_png(os.path.join(work, name, "page-1.png"))[2]
    return ours, svg_pixels.read_png(peer)[2]


def glyph_failures(xpsfilter, work):
    if not shutil.which("mutool") or not os.path.exists(svg_pixels.FONT):
        print("mutool or DejaVu Sans is not installed: the glyphs check is skipped")
        return []
    failures = []
    match = svg_pixels.ink_match(*drawn_both(xpsfilter, work, "glyphs", svg_pixels.GLYPHS_PAGE))
    print("png: glyphs set sideways and upright: ink match with MuPDF %.3f" % match)
    if match < 0.95:
        failures.append("the glyphs match MuPDF's with %.3f" % match)
    ours, peer = drawn_both(xpsfilter, work, "bold", svg_pixels.BOLD_PAGE)
    widths, peer_widths = svg_pixels.stems(ours, 150), svg_pixels.stems(peer, 150)
    print("png: bold simulation: stems %s, MuPDF's %s" % (widths, peer_widths))
    if len(widths) != 2 or len(peer_widths) != 2 or any(
            abs(a - b) > 1 for a, b in zip(widths, peer_widths)):
        failures.append("bold stems %s against MuPDF's %s" % (widths, peer_widths))
    return failures


def brushes_and_masks_failures(xpsfilter, work):
    failures = []
    pages = (
        ("brushes", svg_pixels.BRUSHES_PAGE, "q.png",
         png(40, 40, lambda x, y: svg_pixels.quadrant(x, y, 40)),
         svg_pixels.brushes_expected()),
        ("masks", svg_pixels.MASKS_PAGE, "a.png",
         png(80, 80, lambda x, y: (0, 0, 0, 255 if x < 40 and y < 40 else 0)),
         svg_pixels.masks_expected()),
    )
    for name, page, image, image_bytes, expected in pages:
        source = os.path.join(work, name + ".xps")
        package(source, page, {"Documents/1/Resources/" + image: image_bytes})
        subprocess.run([xpsfilter, "png", "-q", source, "-o", os.path.join(work, name)],
                       check=True)
        pixels = svg_pixels.read_png(os.path.join(work, name, "page-1.png"))[2]
        failures += svg_pixels.compare("png, " + name, pixels, expected, None)
    return failures


def main():
    xpsfilter = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "drawings.xps")
        svg_pixels.drawings_package(source, pages=3)
        run = subprocess.run([xpsfilter, "png", "-q", source, "-o", os.path.join(work, "96")],
                             capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("png exits %d: %s" % (run.returncode, run.stderr))
        else:
            names = sorted(os.listdir(os.path.join(work, "96")))
            if names != ["page-1.png", "page-2.png", "page-3.png"]:
                failures.append("the page images are named %r" % names)
            _, _, pixels = svg_pixels.read_png(os.path.join(work, "96", "page-1.png"))
            failures += svg_pixels.compare("png", pixels, svg_pixels.expected())
        run = subprocess.run([xpsfilter, "png", "-q", "-r", "192", "--pages", "2", source, "-o",
                              os.path.join(work, "192")], capture_output=True, text=True)
        width, height, _ = svg_pixels.read_png(os.path.join(work, "192", "page-2.png"))
        if (width, height) != (2 * svg_pixels.WIDTH, 2 * svg_pixels.HEIGHT):
            failures.append("at 192 pixels an inch the page is %d by %d" % (width, height))
        # Thumbnails: the page is 200 by 250.
        for options, size in ((["--width", "100"], (100, 125)), (["--height", "50"], (40, 50)),
                              (["--width", "100", "--height", "100"], (80, 100))):
            folder = os.path.join(work, "-".join(options))
            subprocess.run([xpsfilter, "png", "-q", "--pages", "1", source, "-o", folder]
                           + options, check=True)
            got = svg_pixels.read_png(os.path.join(folder, "page-1.png"))[:2]
            if got != size:
                failures.append("png %s: the page is %d by %d" % (" ".join(options), *got))
        run = subprocess.run([xpsfilter, "png", "-r", "100", "--width", "100", source, "-o",
                              os.path.join(work, "both")], capture_output=True, text=True)
        if run.returncode != 2 or "excludes" not in run.stderr:
            failures.append("png -r with --width: exit %d, %r" % (run.returncode, run.stderr))
        failures += brushes_and_masks_failures(xpsfilter, work)
        failures += glyph_failures(xpsfilter, work)
        run = subprocess.run([xpsfilter, "png", source], capture_output=True, text=True)
        if run.returncode != 2 or "needs -o DIR" not in run.stderr:
            failures.append("png without -o: exit %d, %r" % (run.returncode, run.stderr))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
