#!/usr/bin/env python3
"""xpsfilter's PDFs, file by file: what they hold against the input, and their size and time
against MuPDF's and libgxps's.

    bench/pdf_check.py [--build DIR] FILE.xps|FILE.oxps ...

For each file: `xpsfilter pdf` is timed beside `mutool convert -F pdf` and `xpstopdf`; the PDF's
page count and page sizes (pdfinfo) must be the input's (xpsfilter info, a unit 3/4 of a point);
its text is compared with `xpsfilter text` by word F1 (bench/word_f1.py's words), as pdftotext
reads it in reading order (which joins words hyphenated across lines and spaces CJK by its
glyphs' gaps) and with -raw, in the order it is drawn (which splits runs set right to left);
its links (pdfinfo -url) and bookmarks (mutool show ... outline) are counted against the
input's; and each page rendered by pdftoppm at 96 an inch is compared with `xpsfilter png`'s image
of it by inked-pixel F-measure (bench/ink_match.py's). Prints a table a file and the lowest of
each measure.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from ink_match import f_measure, read_pgm  # noqa: E402
from timing import timed  # noqa: E402
from word_f1 import f1, words  # noqa: E402




def page_sizes(pdf):
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "100000", pdf], capture_output=True,
                         text=True).stdout
    return [(float(w), float(h)) for w, h in
            re.findall(r"^Page +\d+ size: +([\d.]+) x ([\d.]+) pts", out, re.M)]


def pixels_match(xpsfilter, path, pdf, work):
    """The lowest match over the pages of pdftoppm's rendering of the PDF with our PNG pages."""
    subprocess.run([xpsfilter, "png", "-q", path, "-o", os.path.join(work, "png")],
                   stderr=subprocess.DEVNULL)
    subprocess.run(["pdftoppm", "-r", "96", "-gray", pdf, os.path.join(work, "pdf")], check=True)
    rendered = sorted(f for f in os.listdir(work) if f.startswith("pdf-") and f.endswith(".pgm"))
    images = sorted(os.listdir(os.path.join(work, "png")))
    lowest = 1.0
    for index, (image, page) in enumerate(zip(images, rendered), 1):
        ours_pgm = os.path.join(work, "png-%d.pgm" % index)
        subprocess.run(["mutool", "draw", "-q", "-r", "96", "-F", "pgm", "-o", ours_pgm,
                        os.path.join(work, "png", image)], check=True, stderr=subprocess.DEVNULL)
        width, _, ours = read_pgm(ours_pgm)
        peer_width, _, peer = read_pgm(os.path.join(work, page))
        rows = min(len(ours), len(peer))
        lowest = min(lowest, f_measure(ours[:rows], peer[:rows], max(width, peer_width))[0])
    return lowest if images and len(images) == len(rendered) else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "dev"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    xpsfilter = os.path.join(args.build, "bin", "xpsfilter")
    print("| file | pages | sizes | word F1 | -raw | links | bookmarks | pixels | ms | mutool ms | "
          "xpstopdf ms | KB | mutool KB | xpstopdf KB |")
    print("| --- | ---: | --- | ---: | ---: | --- | --- | ---: | ---: | ---: | ---: | ---: | ---: |"
          " ---: |")
    lowest = {"f1": 1.0, "raw": 1.0, "best": 1.0, "pixels": 1.0}
    totals = [0.0, 0.0, 0.0]
    problems = 0
    for path in args.files:
        with tempfile.TemporaryDirectory() as work:
            ours = os.path.join(work, "ours.pdf")
            done, ms = timed([xpsfilter, "pdf", "-q", path, "-o", ours])
            if done.returncode != 0 or not os.path.exists(ours):
                print("| %s | not written |" % os.path.basename(path))
                problems += 1
                continue
            mutool = os.path.join(work, "mutool.pdf")
            _, mutool_ms = timed(["mutool", "convert", "-F", "pdf", "-o", mutool, path])
            gxps = os.path.join(work, "gxps.pdf")
            _, gxps_ms = timed(["xpstopdf", path, gxps])
            info = json.loads(subprocess.run([xpsfilter, "info", path], capture_output=True,
                                             text=True).stdout)
            expected = [(p["width"] * 0.75, p["height"] * 0.75) for p in info["pages"]]
            sizes = page_sizes(ours)
            sizes_ok = len(sizes) == len(expected) and all(
                abs(a - c) < 0.01 and abs(b - d) < 0.01 for (a, b), (c, d) in zip(sizes, expected))
            text = subprocess.run([xpsfilter, "text", path], capture_output=True,
                                  text=True).stdout
            word_f1, raw_f1 = (f1(words(text), words(subprocess.run(
                ["pdftotext", *mode, ours, "-"], capture_output=True, text=True).stdout))
                for mode in ([], ["-raw"]))
            links = sum(len(p["links"]) for p in info["pages"])
            urls = subprocess.run(["pdfinfo", "-url", ours], capture_output=True,
                                  text=True).stdout.splitlines()[1:]
            internal = sum(1 for p in info["pages"] for link in p["links"]
                           if link.get("target_index"))
            outline = subprocess.run(["mutool", "show", ours, "outline"], capture_output=True,
                                     text=True).stdout.splitlines()
            entries = len(info.get("outlines", []))
            pixels = pixels_match(xpsfilter, path, ours, work)
            sizes_kb = [os.path.getsize(p) / 1024 if os.path.exists(p) else float("nan")
                        for p in (ours, mutool, gxps)]
            lowest["f1"] = min(lowest["f1"], word_f1)
            lowest["raw"] = min(lowest["raw"], raw_f1)
            lowest["best"] = min(lowest["best"], max(word_f1, raw_f1))
            lowest["pixels"] = min(lowest["pixels"], pixels)
            for i, value in enumerate((ms, mutool_ms, gxps_ms)):
                totals[i] += value
            problems += (not sizes_ok) + (len(outline) != entries)
            print("| %s | %d | %s | %.3f | %.3f | %d of %d (%d internal) | %d of %d | %.3f | %.0f |"
                  " %.0f | %.0f | %.0f | %.0f | %.0f |" % (
                      os.path.basename(path), len(sizes), "equal" if sizes_ok else "DIFFER",
                      word_f1, raw_f1, len(urls), links, internal, len(outline), entries, pixels, ms,
                      mutool_ms, gxps_ms, *sizes_kb))
    print("\nlowest word F1 %.3f (-raw %.3f, the better of the two %.3f), lowest pixel match "
          "%.3f; time %.0f ms, mutool %.0f, xpstopdf %.0f; %d files whose sizes or bookmarks "
          "differ" % (lowest["f1"], lowest["raw"], lowest["best"], lowest["pixels"], *totals,
                      problems))
    return 0


if __name__ == "__main__":
    sys.exit(main())
