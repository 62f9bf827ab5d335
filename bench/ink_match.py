#!/usr/bin/env python3
"""Ink of xpsfilter's graphics records against MuPDF's rendering, page by page.

    bench/ink_match.py [--build DIR] FILE.xps|FILE.oxps ...

Each page is drawn twice at 96 pixels an inch, on white: from the filter's records (`xpsfilter
svg`, the SVG then rasterised by `rsvg-convert`, with `--renderer chromium` by headless
Chromium's screenshot of the page, with `--renderer png` the page images of `xpsfilter png`
(cairo) themselves, or with `--renderer mutool` by `mutool draw`, whose SVG reader knows no
gradients; paths that the records leave unfilled, drawn by an older
SVG as hairlines, are taken out first, as they are no paint) and by `mutool draw -r 96` from the
document (strokes kept). A pixel is ink when its grey is below 200. The match is the F-measure of inked
pixels, a pixel counting as matched when the other image has ink within one pixel. Pages are
marked "paths only" when their markup has no Glyphs, no image brush, no Stroke and no Clip: the
content whose ink the records can carry today. Prints a row a page and the mean of those pages.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


# Grey below 200 is ink: "1", else "0".
INK = bytes((ord("1") if value < 200 else ord("0")) for value in range(256))


def read_pgm(path):
    """The size of a binary PGM and its rows as Python ints, bit x set where pixel x is ink."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    rows = [int(data[at + y * width: at + (y + 1) * width].translate(INK)[::-1], 2)
            for y in range(height)]
    return width, height, rows


def dilate(rows, width):
    mask = (1 << width) - 1
    spread = [((r << 1) | r | (r >> 1)) & mask for r in rows]
    out = []
    for y in range(len(rows)):
        value = spread[y]
        if y > 0:
            value |= spread[y - 1]
        if y + 1 < len(rows):
            value |= spread[y + 1]
        out.append(value)
    return out


def f_measure(ours, peer, width):
    ours_near = dilate(ours, width)
    peer_near = dilate(peer, width)
    ours_ink = sum(r.bit_count() for r in ours)
    peer_ink = sum(r.bit_count() for r in peer)
    if ours_ink == 0 and peer_ink == 0:
        return 1.0, 0, 0
    precision = sum((o & p).bit_count() for o, p in zip(ours, peer_near)) / ours_ink if ours_ink else 0
    recall = sum((p & o).bit_count() for p, o in zip(peer, ours_near)) / peer_ink if peer_ink else 0
    if precision + recall == 0:
        return 0.0, ours_ink, peer_ink
    return 2 * precision * recall / (precision + recall), ours_ink, peer_ink


def page_parts(path):
    """The page parts in order, as the package's FixedDocuments list them."""
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if n.lower().endswith(".fpage")]
        def key(name):
            numbers = [int(n) for n in re.findall(r"\d+", name)]
            return numbers
        return sorted(names, key=key)


def decode(markup):
    if markup[:2] in (b"\xff\xfe", b"\xfe\xff"):
        return markup.decode("utf-16", "replace")
    return markup.decode("utf-8", "replace")


def paths_only(markup):
    return not re.search(r"<Glyphs|ImageBrush|\sStroke=|Path\.Stroke|\sClip=|\.Clip>", markup)


def screenshot(svg_path, svg_text, png_path):
    """Headless Chromium's screenshot of the SVG page, the window the page's size."""
    size = re.search(r'<svg [^>]*width="([\d.]+)" height="([\d.]+)"', svg_text)
    width, height = (int(float(size.group(1)) + 0.999), int(float(size.group(2)) + 0.999)) \
        if size else (816, 1056)
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--force-device-scale-factor=1", "--default-background-color=ffffffff",
                    "--window-size=%d,%d" % (width, height), "--screenshot=" + png_path,
                    "file://" + os.path.abspath(svg_path)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


def rasterise_svg(renderer, source, work, index, ours_pgm):
    """Our SVG page `source` as a PGM at 96 an inch, its unpainted outlines taken out first."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r'<path (?![^>]* stroke=)[^>]*fill="none"[^>]*/>\n?', "", text)
    cleaned = os.path.join(work, "clean-%d.svg" % index)
    with open(cleaned, "w", encoding="utf-8") as f:
        f.write(text)
    if renderer in ("rsvg", "chromium"):
        # Both draw a unit a pixel; MuPDF reads the PNG back at 96 an inch.
        ours_png = os.path.join(work, "ours-%d.png" % index)
        if renderer == "rsvg":
            subprocess.run(["rsvg-convert", "-b", "white", "-o", ours_png, cleaned],
                           check=True, stderr=subprocess.DEVNULL)
        else:
            screenshot(cleaned, text, ours_png)
        subprocess.run(["mutool", "draw", "-q", "-r", "96", "-F", "pgm", "-o",
                        ours_pgm, ours_png], check=True, stderr=subprocess.DEVNULL)
    else:
        subprocess.run(["mutool", "draw", "-q", "-r", "72", "-F", "pgm", "-o",
                        ours_pgm, cleaned], check=True, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "dev"))
    parser.add_argument("--renderer", choices=["rsvg", "chromium", "mutool", "png"], default="rsvg")
    parser.add_argument("--fail-below", type=float, default=None,
                        help="exit 1 when a page matches less than this")
    parser.add_argument("--fail-mean-below", type=float, default=None,
                        help="exit 1 when the mean over all pages is less than this")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    xpsfilter = os.path.join(args.build, "bin", "xpsfilter")
    eligible = []
    matches = []
    print("| file | page | paths only | ours ink | MuPDF ink | match |")
    print("| --- | --- | --- | --- | --- | --- |")
    for path in args.files:
        with tempfile.TemporaryDirectory() as work:
            command = "png" if args.renderer == "png" else "svg"
            read = subprocess.run([xpsfilter, command, "-q", path, "-o", os.path.join(work, "ours")],
                                  stderr=subprocess.DEVNULL)
            if read.returncode != 0 and not os.path.isdir(os.path.join(work, "ours")):
                print("| %s | - | - | - | - | not read |" % os.path.basename(path))
                continue
            subprocess.run(["mutool", "draw", "-q", "-r", "96", "-F", "pgm", "-o",
                            os.path.join(work, "peer-%d.pgm"), path], check=True,
                           stderr=subprocess.DEVNULL)
            svgs = sorted(os.listdir(os.path.join(work, "ours")))
            parts = page_parts(path)
            with zipfile.ZipFile(path) as z:
                markups = [decode(z.read(p)) for p in parts]
            for index, svg in enumerate(svgs, 1):
                source = os.path.join(work, "ours", svg)
                ours_pgm = os.path.join(work, "ours-%d.pgm" % index)
                if args.renderer == "png":
                    # The page image itself, read back by MuPDF at 96 an inch.
                    subprocess.run(["mutool", "draw", "-q", "-r", "96", "-F", "pgm", "-o",
                                    ours_pgm, source], check=True, stderr=subprocess.DEVNULL)
                else:
                    rasterise_svg(args.renderer, source, work, index, ours_pgm)
                peer_pgm = os.path.join(work, "peer-%d.pgm" % index)
                if not os.path.exists(peer_pgm):
                    continue
                width, _, ours = read_pgm(ours_pgm)
                peer_width, _, peer = read_pgm(peer_pgm)
                width = max(width, peer_width)
                rows = min(len(ours), len(peer))
                match, ours_ink, peer_ink = f_measure(ours[:rows], peer[:rows], width)
                matches.append(match)
                only = index <= len(markups) and paths_only(markups[index - 1])
                if only:
                    eligible.append(match)
                print("| %s | %d | %s | %d | %d | %.3f |" % (os.path.basename(path), index,
                      "yes" if only else "no", ours_ink, peer_ink, match))
    if eligible:
        print("\nmean match of the %d paths-only pages: %.3f, lowest %.3f" %
              (len(eligible), sum(eligible) / len(eligible), min(eligible)))
    if matches:
        mean = sum(matches) / len(matches)
        print("mean match of all %d pages: %.3f, lowest %.3f" % (len(matches), mean, min(matches)))
        if args.fail_below is not None and min(matches) < args.fail_below:
            return 1
        if args.fail_mean_below is not None and mean < args.fail_mean_below:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
