#!/usr/bin/env python3
"""Reading order against the producers' stories: on every page of the corpus that has a story,
the normalised character edit distance (0 = exact, 1 = nothing alike) between the story's text
(its elements in the story's order, from `xpsfilter elements --structure=story`) and the text of
each reader: the layout route of `elements`, `text`, `text --layout`, `mutool draw -F txt`, and
xpstopdf + pdftotext. Blanks are folded to one space before comparing. Prints a Markdown table,
a row a file (the mean of its pages) and the mean of all pages; then, for every table the
stories mark, the F1 of the layout route's cells against the story's, a cell being its text,
row and column.

  python3 bench/structure_order.py [--xpsfilter build/dev/bin/xpsfilter] [FILES...]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("XPSFILTER_CORPUS_DIR", os.path.join(HERE, "..", "..", "shared", "corpus"))


def folded(text):
    return re.sub(r"\s+", " ", text).strip()


def distance(a, b):
    """The edit distance of `a` and `b` over the longer's length."""
    if not a and not b:
        return 0.0
    if len(a) < len(b):
        a, b = b, a
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        append = current.append
        for j, cb in enumerate(b, 1):
            append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1] / len(a)


def run(*args):
    result = subprocess.run(args, capture_output=True)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None


def element_pages(xpsfilter, path, structure):
    """Page index -> the texts of its elements joined, in order."""
    out = run(xpsfilter, "elements", "--structure=" + structure, path) or ""
    pages = {}
    for line in out.splitlines():
        element = json.loads(line)
        if element["type"] == "table":
            text = " ".join(cell["text"] for row in element.get("rows", []) for cell in row)
        else:
            text = element["text"]
        pages.setdefault(element["index"], []).append(text)
    return {index: folded(" ".join(texts)) for index, texts in pages.items()}


def table_cells(xpsfilter, path, structure):
    """Page index -> the set of (text, row, column) of its tables' cells, cells without text
    left out."""
    out = run(xpsfilter, "elements", "--structure=" + structure, path) or ""
    cells = {}
    for line in out.splitlines():
        element = json.loads(line)
        if element["type"] != "table":
            continue
        for r, row in enumerate(element["rows"]):
            for cell in row:
                if folded(cell["text"]):
                    cells.setdefault(element["index"], set()).add(
                        (folded(cell["text"]), r, cell["column"]))
    return cells


def f1(found, truth):
    if not found and not truth:
        return 1.0
    hits = len(found & truth)
    return 2 * hits / (len(found) + len(truth)) if found or truth else 0.0


def form_fed_pages(text):
    if text is None:
        return {}
    return {i + 1: folded(page) for i, page in enumerate(text.split("\f"))}


def mutool_pages(path, work):
    if shutil.which("mutool") is None:
        return {}
    pattern = os.path.join(work, "mutool-%d.txt")
    subprocess.run(["mutool", "draw", "-q", "-F", "txt", "-o", pattern, path],
                   capture_output=True)
    pages = {}
    for name in os.listdir(work):
        match = re.fullmatch(r"mutool-(\d+)\.txt", name)
        if match:
            with open(os.path.join(work, name), encoding="utf-8", errors="replace") as f:
                pages[int(match.group(1))] = folded(f.read())
    return pages


def pdftotext_pages(path, work):
    if shutil.which("xpstopdf") is None or shutil.which("pdftotext") is None:
        return {}
    pdf = os.path.join(work, "out.pdf")
    if subprocess.run(["xpstopdf", path, pdf], capture_output=True).returncode != 0:
        return {}
    return form_fed_pages(run("pdftotext", pdf, "-"))


READERS = ["layout route", "text", "text --layout", "mutool", "xpstopdf+pdftotext"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--xpsfilter", default=os.path.join(HERE, "..", "build", "dev", "bin",
                                                            "xpsfilter"))
    parser.add_argument("files", nargs="*")
    arguments = parser.parse_args()
    files = arguments.files or sorted(
        os.path.join(folder, name) for folder, _, names in os.walk(CORPUS) for name in names
        if name.lower().endswith((".xps", ".oxps")) and "invalid" not in folder)
    xpsfilter = arguments.xpsfilter
    print("| file | pages | story route | " + " | ".join(READERS) + " |")
    print("|---|---|---|" + "---|" * len(READERS))
    totals = {reader: [] for reader in ["story route"] + READERS}
    for path in files:
        truth = element_pages(xpsfilter, path, "story")
        truth = {index: text for index, text in truth.items() if text}
        if not truth:
            continue
        with tempfile.TemporaryDirectory() as work:
            readings = {
                "story route": truth,
                "layout route": element_pages(xpsfilter, path, "layout"),
                "text": form_fed_pages(run(xpsfilter, "text", path)),
                "text --layout": form_fed_pages(run(xpsfilter, "text", "--layout", path)),
                "mutool": mutool_pages(path, work),
                "xpstopdf+pdftotext": pdftotext_pages(path, work),
            }
        cells = []
        for reader in ["story route"] + READERS:
            scores = [distance(text, readings[reader].get(index, "")) for index, text in
                      truth.items()]
            totals[reader].extend(scores)
            cells.append("%.3f" % (sum(scores) / len(scores)))
        print("| %s | %d | %s |" % (os.path.relpath(path, CORPUS), len(truth), " | ".join(cells)))
    pages = len(totals["story route"])
    if pages:
        print("| mean (%d pages) | | %s |" % (pages, " | ".join(
            "%.3f" % (sum(totals[r]) / pages) for r in ["story route"] + READERS)))
    print()
    print("| file | page | story cells | layout cells | F1 |")
    print("|---|---|---|---|---|")
    for path in files:
        truth = table_cells(xpsfilter, path, "story")
        if not truth:
            continue
        found = table_cells(xpsfilter, path, "layout")
        for index, cells in sorted(truth.items()):
            layout = found.get(index, set())
            print("| %s | %d | %d | %d | %.3f |" % (os.path.relpath(path, CORPUS), index,
                                                     len(cells), len(layout), f1(layout, cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
