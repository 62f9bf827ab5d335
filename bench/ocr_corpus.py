#!/usr/bin/env python3
"""`xpsfilter text --ocr` on the documents that draw their text as shapes, file by file.

    bench/ocr_corpus.py [--build DIR] FILE.xps ...

For each file: its pages, the pages recognised (those whose text is drawn as shapes, from
`xpsfilter info`), the words recognised a page (the \\w+ runs of two characters or more, as
bench/word_f1.py counts them), and the time a recognised page takes (`text --ocr` against
`text`, one run each).
"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from timing import timed  # noqa: E402
from word_f1 import words  # noqa: E402




def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "dev"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    xpsfilter = os.path.join(args.build, "bin", "xpsfilter")
    print("| file | pages | recognised | words a page | s a page | text without --ocr: words |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    for path in args.files:
        info = json.loads(subprocess.run([xpsfilter, "info", path], capture_output=True,
                                         text=True).stdout)
        pages = len(info["pages"])
        shapes = sum(1 for p in info["pages"] if p.get("text_drawn_as_shapes"))
        plain, plain_ms = timed([xpsfilter, "text", path])
        ocr, ocr_ms = timed([xpsfilter, "text", "--ocr", path])
        count = len(words(ocr.stdout)) - len(words(plain.stdout))
        print("| %s | %d | %d | %.0f | %.2f | %d |" % (
            os.path.basename(path), pages, shapes, count / max(shapes, 1),
            (ocr_ms - plain_ms) / 1000 / max(shapes, 1), len(words(plain.stdout))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
