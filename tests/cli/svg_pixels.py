#!/usr/bin/env python3
"""The SVG of a fixture page, rendered, against the image the page must give.

    tests/cli/svg_pixels.py XPSFILTER

The page, written here as a small XPS package, holds one of each kind of drawing the SVG pages
carry: a solid fill, a clip inside a clip, an opacity on a canvas, a linear gradient, a dashed
stroke, an image brush with a viewbox, tiled, flipped and relative to the outline's bounds. Its
SVG is rendered by rsvg-convert and, where Chromium is installed, by headless Chromium, and
compared with the expected image colour by colour: for each colour the intersection over union
of the pixels that have it and the pixels that should, at least 0.9; over the gradient the grey
within 12 of the expected on average.

A second page paints with visual brushes, compared the same way: tiled, flipped, and drawn once
clipped to its viewbox; and strokes with a gradient, an image and a visual brush. A third masks with opacity
masks: a gradient's over a Path and over a Canvas (relative to its content's bounds), and an
image's alpha.

A third page sets glyphs of an embedded font (DejaVu Sans, from fonts-dejavu-core) sideways
and upright; its ink must match MuPDF's rendering of it (mutool draw) with an F-measure of at
least 0.95, a pixel counting as matched when the other image has ink within one pixel. A fourth
page sets a letter plain and with bold simulation in a canvas that doubles it: the widths of
its stems must be MuPDF's within a pixel.
Exit 77 (skipped) without rsvg-convert.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from xps_fixture import package, png

WIDTH, HEIGHT = 200, 250
WHITE = (255, 255, 255)
RED, GREEN, BLUE, YELLOW = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)
PINK, BLACK = (255, 128, 128), (0, 0, 0)
GRADIENT = (10, 60, 110, 100)  # x0, y0, x1, y1: black at x0 to white at x1

# The image: 40 by 40 pixels, its quadrants red, green / blue, yellow.
QUADRANTS = ((RED, GREEN), (BLUE, YELLOW))

PAGE = """<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="{w}" Height="{h}">
<Path Data="M 10,10 L 50,10 50,50 10,50 Z" Fill="#0000FF"/>
<Canvas Clip="M 60,10 L 120,10 120,50 60,50 Z">
  <Path Clip="M 90,0 L 150,0 150,60 90,60 Z" Data="M 50,0 L 150,0 150,60 50,60 Z" Fill="#00FF00"/>
</Canvas>
<Canvas Opacity="0.5"><Path Data="M 130,10 L 190,10 190,50 130,50 Z" Fill="#FF0000"/></Canvas>
<Path Data="M 10,60 L 110,60 110,100 10,100 Z"><Path.Fill>
  <LinearGradientBrush MappingMode="Absolute" StartPoint="10,0" EndPoint="110,0">
    <LinearGradientBrush.GradientStops><GradientStop Color="#000000" Offset="0"/>
    <GradientStop Color="#FFFFFF" Offset="1"/></LinearGradientBrush.GradientStops>
  </LinearGradientBrush></Path.Fill></Path>
<Path Data="M 10,130 L 110,130" Stroke="#000000" StrokeThickness="10" StrokeDashArray="1 1"
      StrokeDashCap="Flat" StrokeStartLineCap="Flat" StrokeEndLineCap="Flat"/>
<Path Data="M 130,60 L 190,60 190,120 130,120 Z">{brush_big}</Path>
<Path Data="M 10,150 L 90,150 90,190 10,190 Z">{brush_tiled}</Path>
<Path Data="M 110,150 L 190,150 190,190 110,190 Z">{brush_relative}</Path>
<Path Data="M 10,200 L 90,200 90,240 10,240 Z">{brush_flipped}</Path>
</FixedPage>"""

BRUSH = ('<Path.Fill><ImageBrush ImageSource="/Documents/1/Resources/q.png" Viewbox="0,0,40,40" '
         'ViewboxUnits="Absolute" Viewport="{port}" ViewportUnits="{units}" TileMode="{mode}"/>'
         '</Path.Fill>')


def read_png(path):
    """The size and RGB rows of an 8-bit RGB or RGBA PNG, composited on white."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color in (2, 6), "unexpected PNG format"
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if color == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    pixels = []
    for line in rows:
        row = []
        for x in range(width):
            r, g, b = line[x * channels:x * channels + 3]
            alpha = line[x * channels + 3] if channels == 4 else 255
            row.append(tuple((v * alpha + 255 * (255 - alpha)) // 255 for v in (r, g, b)))
        pixels.append(row)
    return width, height, pixels


def quadrant(x, y, size):
    return QUADRANTS[(y % size) * 2 // size][(x % size) * 2 // size]


def expected():
    """The page as it must look: a colour for every pixel, None over the gradient."""
    image = [[WHITE] * WIDTH for _ in range(HEIGHT)]

    def fill(x0, y0, x1, y1, color):
        for y in range(y0, y1):
            for x in range(x0, x1):
                image[y][x] = color(x, y) if callable(color) else color

    fill(10, 10, 50, 50, BLUE)
    fill(90, 10, 120, 50, GREEN)
    fill(130, 10, 190, 50, PINK)
    fill(*GRADIENT, None)
    for x in range(10, 110, 20):
        fill(x, 125, x + 10, 135, BLACK)
    fill(130, 60, 190, 120, lambda x, y: quadrant(x - 130, y - 60, 60))
    fill(10, 150, 90, 190, lambda x, y: quadrant(x - 10, y - 150, 20))
    # Relative to the outline: one image stretched over 80 by 40.
    fill(110, 150, 190, 190, lambda x, y: QUADRANTS[(y - 150) // 20][(x - 110) // 40])

    def flipped(x, y):  # tiles of 20, every other one mirrored across and down
        tx, ty = (x - 10) // 20, (y - 200) // 20
        u, v = (x - 10) % 20, (y - 200) % 20
        return quadrant(19 - u if tx % 2 else u, 19 - v if ty % 2 else v, 20)
    fill(10, 200, 90, 240, flipped)
    return image


# Visual brushes: a red square tiled, a blue bar flipped across, and a green square larger than
# its viewbox drawn once.
VISUAL = ('<Path.Fill><VisualBrush Viewbox="0,0,10,10" ViewboxUnits="Absolute" Viewport="{port}" '
          'ViewportUnits="Absolute" TileMode="{mode}"><VisualBrush.Visual>'
          '<Path Data="{data}" Fill="{fill}"/></VisualBrush.Visual></VisualBrush></Path.Fill>')
BRUSHES_SIZE = 200
BRUSHES_PAGE = """<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="200" Height="200">
<Path Data="M 10,10 L 90,10 90,90 10,90 Z">{tiled}</Path>
<Path Data="M 110,10 L 190,10 190,50 110,50 Z">{flipped}</Path>
<Path Data="M 110,60 L 190,60 190,140 110,140 Z">{once}</Path>
<Path Data="M 10,120 L 90,120" StrokeThickness="20"><Path.Stroke>
  <LinearGradientBrush MappingMode="Absolute" StartPoint="10,0" EndPoint="90,0">
    <LinearGradientBrush.GradientStops><GradientStop Color="#FF0000" Offset="0"/>
    <GradientStop Color="#FF0000" Offset="0.5"/><GradientStop Color="#0000FF" Offset="0.5"/>
    <GradientStop Color="#0000FF" Offset="1"/></LinearGradientBrush.GradientStops>
  </LinearGradientBrush></Path.Stroke></Path>
<Path Data="M 10,165 L 90,165" StrokeThickness="20">{stroked}</Path>
<Path Data="M 130,150 L 130,190" StrokeThickness="20"><Path.Stroke>
  <ImageBrush ImageSource="/Documents/1/Resources/q.png" Viewbox="0,0,40,40" ViewboxUnits="Absolute"
              Viewport="120,150,20,40" ViewportUnits="Absolute" TileMode="None"/>
</Path.Stroke></Path>
</FixedPage>""".format(
    tiled=VISUAL.format(port="10,10,20,20", mode="Tile", data="M 0,0 L 5,0 5,5 0,5 Z",
                        fill="#FF0000"),
    flipped=VISUAL.format(port="110,10,20,20", mode="FlipX", data="M 0,0 L 5,0 5,10 0,10 Z",
                          fill="#0000FF"),
    once=VISUAL.format(port="110,60,40,40", mode="None", data="M 0,0 L 20,0 20,20 0,20 Z",
                       fill="#00FF00"),
    stroked=VISUAL.format(port="10,155,20,20", mode="Tile", data="M 0,0 L 5,0 5,10 0,10 Z",
                          fill="#FF0000").replace("Path.Fill", "Path.Stroke"))


def brushes_expected():
    image = [[WHITE] * BRUSHES_SIZE for _ in range(BRUSHES_SIZE)]
    for y in range(10, 90):
        for x in range(10, 90):
            if (x - 10) % 20 < 10 and (y - 10) % 20 < 10:
                image[y][x] = RED
    for y in range(10, 50):
        for x in range(110, 190):
            tile, u = divmod(x - 110, 20)
            if (u < 10) if tile % 2 == 0 else (u >= 10):
                image[y][x] = BLUE
    for y in range(60, 100):
        for x in range(110, 150):
            image[y][x] = GREEN
    for y in range(110, 130):
        for x in range(10, 90):
            image[y][x] = RED if x < 50 else BLUE
    for y in range(150, 190):
        for x in range(120, 140):
            image[y][x] = QUADRANTS[(y - 150) // 20][(x - 120) // 10]
    for y in range(155, 175):
        for x in range(10, 90):
            if (x - 10) % 20 < 10:
                image[y][x] = RED
    return image


# Opacity masks whose alpha changes in a step: a gradient's across a black square, a relative
# gradient's down a canvas of a blue one, and an image whose top left quarter alone is opaque
# over a red one.
HALF = ('<GradientStop Color="#FF000000" Offset="0"/><GradientStop Color="#FF000000" Offset="0.5"/>'
        '<GradientStop Color="#00000000" Offset="0.5"/><GradientStop Color="#00000000" Offset="1"/>')
MASKS_PAGE = """<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="200" Height="200">
<Path Data="M 10,10 L 90,10 90,90 10,90 Z" Fill="#000000"><Path.OpacityMask>
  <LinearGradientBrush MappingMode="Absolute" StartPoint="10,0" EndPoint="90,0">
  <LinearGradientBrush.GradientStops>{half}</LinearGradientBrush.GradientStops>
  </LinearGradientBrush></Path.OpacityMask></Path>
<Canvas><Canvas.OpacityMask>
  <LinearGradientBrush MappingMode="RelativeToBoundingBox" StartPoint="0,0" EndPoint="0,1">
  <LinearGradientBrush.GradientStops>{half}</LinearGradientBrush.GradientStops>
  </LinearGradientBrush></Canvas.OpacityMask>
  <Path Data="M 110,10 L 190,10 190,90 110,90 Z" Fill="#0000FF"/></Canvas>
<Path Data="M 10,110 L 90,110 90,190 10,190 Z" Fill="#FF0000"><Path.OpacityMask>
  <ImageBrush ImageSource="/Documents/1/Resources/a.png" Viewbox="0,0,80,80" ViewboxUnits="Absolute"
              Viewport="10,110,80,80" ViewportUnits="Absolute"/></Path.OpacityMask></Path>
</FixedPage>""".format(half=HALF)


def masks_expected():
    image = [[WHITE] * BRUSHES_SIZE for _ in range(BRUSHES_SIZE)]
    for y in range(10, 90):
        for x in range(10, 50):
            image[y][x] = BLACK
    for y in range(10, 50):
        for x in range(110, 190):
            image[y][x] = BLUE
    for y in range(110, 150):
        for x in range(10, 50):
            image[y][x] = RED
    return image


GLYPHS_PAGE = """<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="200" Height="200">
<Glyphs FontUri="/Documents/1/Resources/f.ttf" FontRenderingEmSize="60" OriginX="40" OriginY="40"
        UnicodeString="Lg" IsSideways="true" Fill="#000000"/>
<Glyphs FontUri="/Documents/1/Resources/f.ttf" FontRenderingEmSize="30" OriginX="100"
        OriginY="150" UnicodeString="Lg" Fill="#000000"/>
</FixedPage>"""
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def drawings_package(path, pages=1):
    brushes = {
        "brush_big": BRUSH.format(port="130,60,60,60", units="Absolute", mode="None"),
        "brush_tiled": BRUSH.format(port="10,150,20,20", units="Absolute", mode="Tile"),
        "brush_relative": BRUSH.format(port="0,0,1,1", units="RelativeToBoundingBox", mode="None"),
        "brush_flipped": BRUSH.format(port="10,200,20,20", units="Absolute", mode="FlipXY"),
    }
    package(path, pages=[PAGE.format(w=WIDTH, h=HEIGHT, **brushes)] * pages,
            parts={"Documents/1/Resources/q.png": png(40, 40, lambda x, y: quadrant(x, y, 40))})


def ink_match(ours, peer):
    """The F-measure of inked pixels (grey below 200), matched within one pixel."""
    def ink(pixels):
        return {(x, y) for y, row in enumerate(pixels) for x, p in enumerate(row)
                if (p[0] * 299 + p[1] * 587 + p[2] * 114) // 1000 < 200}

    def near(point, other):
        x, y = point
        return any((x + dx, y + dy) in other for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    a, b = ink(ours), ink(peer)
    if not a or not b:
        return 1.0 if a == b else 0.0
    precision = sum(near(p, b) for p in a) / len(a)
    recall = sum(near(p, a) for p in b) / len(b)
    return 2 * precision * recall / (precision + recall) if precision + recall else 0.0


def rendered_both(xpsfilter, work, name, page):
    """The page in DejaVu Sans drawn from our SVG by rsvg-convert and by MuPDF: their pixels."""
    source = os.path.join(work, name + ".xps")
    with open(FONT, "rb") as f:
        package(source, page, {"Documents/1/Resources/f.ttf": f.read()})
    subprocess.run([xpsfilter, "svg", "-q", source, "-o", os.path.join(work, name)], check=True)
    ours = os.path.join(work, name + ".png")
    subprocess.run(["rsvg-convert", "-b", "white", "-o", ours,
                    os.path.join(work, name, "page-1.svg")], check=True)
    peer = os.path.join(work, name + "-mupdf.png")
    subprocess.run(["mutool", "draw", "-q", "-r", "96", "-c", "rgb", "-o", peer, source],
                   check=True, stderr=subprocess.DEVNULL)
    return read_png(ours)[2], read_png(peer)[2]


def glyphs_check(xpsfilter, work):
    """Failures of the sideways and upright glyphs against MuPDF's rendering."""
    if not shutil.which("mutool") or not os.path.exists(FONT):
        print("mutool or DejaVu Sans is not installed: the glyphs check is skipped")
        return []
    match = ink_match(*rendered_both(xpsfilter, work, "glyphs", GLYPHS_PAGE))
    print("glyphs set sideways and upright: ink match with MuPDF %.3f" % match)
    return [] if match >= 0.95 else ["the glyphs match MuPDF's with %.3f" % match]


BOLD_PAGE = """<FixedPage xmlns="http://schemas.microsoft.com/xps/2005/06" Width="400" Height="300">
<Canvas RenderTransform="2,0,0,2,0,0">
<Glyphs FontUri="/Documents/1/Resources/f.ttf" FontRenderingEmSize="100" OriginX="10"
        OriginY="120" UnicodeString="l" Fill="#000000"/>
<Glyphs FontUri="/Documents/1/Resources/f.ttf" FontRenderingEmSize="100" OriginX="110"
        OriginY="120" UnicodeString="l" Fill="#000000" StyleSimulations="BoldSimulation"/>
</Canvas></FixedPage>"""


def stems(pixels, y):
    """The widths of the runs of ink across row `y`, left to right."""
    widths, start = [], None
    for x, p in enumerate(pixels[y] + [(255, 255, 255)]):
        inked = (p[0] * 299 + p[1] * 587 + p[2] * 114) // 1000 < 128
        if inked and start is None:
            start = x
        elif not inked and start is not None:
            widths.append(x - start)
            start = None
    return widths


def bold_check(xpsfilter, work):
    """Failures of bold simulation's thickening against MuPDF's, in a canvas that scales it."""
    if not shutil.which("mutool") or not os.path.exists(FONT):
        print("mutool or DejaVu Sans is not installed: the bold check is skipped")
        return []
    ours, peer = rendered_both(xpsfilter, work, "bold", BOLD_PAGE)
    ours_stems, peer_stems = stems(ours, 150), stems(peer, 150)
    print("bold simulation: stems %r, MuPDF's %r" % (ours_stems, peer_stems))
    if len(ours_stems) != 2 or len(peer_stems) != 2 or any(
            abs(a - b) > 1 for a, b in zip(ours_stems, peer_stems)):
        return ["bold simulation's stems are %r, MuPDF's %r" % (ours_stems, peer_stems)]
    return []


def compare(name, rendered, wanted, gradient=GRADIENT):
    """Lines naming every colour and the gradient that miss their bound; empty when all meet."""
    failures = []
    x0, y0, x1, y1 = gradient or (0, 0, 0, 0)

    def in_gradient(x, y):
        return x0 <= x < x1 and y0 <= y < y1

    def near(a, b):
        return sum((p - q) ** 2 for p, q in zip(a, b)) <= 60 ** 2

    for color in (RED, GREEN, BLUE, YELLOW, PINK, BLACK):
        both = either = 0
        for y in range(len(wanted)):
            for x in range(len(wanted[0])):
                if in_gradient(x, y):
                    continue
                want = wanted[y][x] == color
                have = near(rendered[y][x], color)
                both += want and have
                either += want or have
        iou = both / either if either else 1.0
        print("%s: colour %s: IoU %.3f" % (name, color, iou))
        if iou < 0.9:
            failures.append("%s: colour %s matches with IoU %.3f" % (name, color, iou))
    if gradient is None:
        return failures
    error = [abs(rendered[y][x][0] - 255 * (x + 0.5 - x0) / (x1 - x0))
             for y in range(y0 + 2, y1 - 2) for x in range(x0 + 2, x1 - 2)]
    mean = sum(error) / len(error)
    print("%s: gradient: mean grey error %.1f" % (name, mean))
    if mean > 12:
        failures.append("%s: the gradient's grey is off by %.1f on average" % (name, mean))
    return failures


def page_check(xpsfilter, work, name, source, wanted, gradient):
    """The page's SVG rendered by rsvg-convert, and by Chromium where installed, against the
    image it must give."""
    subprocess.run([xpsfilter, "svg", "-q", source, "-o", os.path.join(work, name)], check=True)
    svg = os.path.join(work, name, "page-1.svg")
    shot = os.path.join(work, name + "-rsvg.png")
    subprocess.run(["rsvg-convert", "-b", "white", "-o", shot, svg], check=True)
    failures = compare(name + ", rsvg-convert", read_png(shot)[2], wanted, gradient)
    if not shutil.which("chromium"):
        print("chromium is not installed: its check is skipped")
        return failures
    shot = os.path.join(work, name + "-chromium.png")
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                    "--hide-scrollbars", "--force-device-scale-factor=1",
                    "--default-background-color=ffffffff",
                    "--window-size=%d,%d" % (len(wanted[0]), len(wanted)), "--screenshot=" + shot,
                    "file://" + svg], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    return failures + compare(name + ", chromium", read_png(shot)[2], wanted, gradient)


def main():
    xpsfilter = sys.argv[1]
    if not shutil.which("rsvg-convert"):
        print("rsvg-convert is not installed: skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "fixture.xps")
        drawings_package(source)
        failures += page_check(xpsfilter, work, "drawings", source, expected(), GRADIENT)
        source = os.path.join(work, "brushes.xps")
        package(source, BRUSHES_PAGE,
                {"Documents/1/Resources/q.png": png(40, 40, lambda x, y: quadrant(x, y, 40))})
        failures += page_check(xpsfilter, work, "brushes", source, brushes_expected(), None)
        source = os.path.join(work, "masks.xps")
        package(source, MASKS_PAGE, {"Documents/1/Resources/a.png": png(
            80, 80, lambda x, y: (0, 0, 0, 255 if x < 40 and y < 40 else 0))})
        failures += page_check(xpsfilter, work, "masks", source, masks_expected(), None)
        failures += glyphs_check(xpsfilter, work)
        failures += bold_check(xpsfilter, work)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
