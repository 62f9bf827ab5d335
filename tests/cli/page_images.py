#!/usr/bin/env python3
"""`xpsfilter png` of fixture pages, against the images they must give.

    tests/cli/page_images.py XPSFILTER

The drawings of the SVG pixel test's first page that the cairo device draws (a solid fill, a
clip inside a clip, an opacity on a canvas, a linear gradient, a dashed stroke; its image
brushes left out) are rendered to PNG and compared colour by colour with the expected image, as
that test compares the SVG. The page is drawn again at 192 pixels an inch, twice the size, and
three pages are named as svg names them. Without -o the command says what it needs.
"""
import os
import subprocess
import sys
import tempfile

import svg_pixels
from xps_fixture import package

WHITE = svg_pixels.WHITE


def wanted():
    """The SVG test's expected page with the image brushes' areas white."""
    image = svg_pixels.expected()
    for x0, y0, x1, y1 in ((130, 60, 190, 120), (10, 150, 90, 190), (110, 150, 190, 190),
                           (10, 200, 90, 240)):
        for y in range(y0, y1):
            for x in range(x0, x1):
                image[y][x] = WHITE
    return image


def main():
    xpsfilter = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "drawings.xps")
        page = svg_pixels.PAGE.format(w=svg_pixels.WIDTH, h=svg_pixels.HEIGHT, brush_big="",
                                      brush_tiled="", brush_relative="", brush_flipped="")
        package(source, pages=[page, page, page])
        run = subprocess.run([xpsfilter, "png", "-q", source, "-o", os.path.join(work, "96")],
                             capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("png exits %d: %s" % (run.returncode, run.stderr))
        else:
            names = sorted(os.listdir(os.path.join(work, "96")))
            if names != ["page-1.png", "page-2.png", "page-3.png"]:
                failures.append("the page images are named %r" % names)
            _, _, pixels = svg_pixels.read_png(os.path.join(work, "96", "page-1.png"))
            failures += svg_pixels.compare("png", pixels, wanted())
        run = subprocess.run([xpsfilter, "png", "-q", "-r", "192", "--pages", "2", source, "-o",
                              os.path.join(work, "192")], capture_output=True, text=True)
        width, height, _ = svg_pixels.read_png(os.path.join(work, "192", "page-2.png"))
        if (width, height) != (2 * svg_pixels.WIDTH, 2 * svg_pixels.HEIGHT):
            failures.append("at 192 pixels an inch the page is %d by %d" % (width, height))
        run = subprocess.run([xpsfilter, "png", source], capture_output=True, text=True)
        if run.returncode != 2 or "needs -o DIR" not in run.stderr:
            failures.append("png without -o: exit %d, %r" % (run.returncode, run.stderr))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
