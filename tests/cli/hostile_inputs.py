#!/usr/bin/env python3
"""Hostile inputs at scale, made here: each read by `xpsfilter text`, `info` and `svg` under a
memory limit of 4 times its largest part plus 100 MB must end without a crash (no signal, exit 0
or 1); a file that runs out of memory is said to, and the files after it in the batch are read.

    tests/cli/hostile_inputs.py XPSFILTER            the test
    tests/cli/hostile_inputs.py XPSFILTER --times    the benchmark: each input's times

The inputs: 200,000 nested canvases, closed and unclosed; a 50 MB attribute; 30,000 distinct
fonts; a Data of 10 million points; a remote dictionary of a million keys; image brushes naming
a missing and a huge image; and the cases of an audit: 100,000 canvases between paths, 100,000
nested prefix declarations, a 256 MiB part that is no font named by 40 runs, 100 PageContent
naming one 64 MiB page.
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

from xps_fixture import package, page_markup

NS = "http://schemas.microsoft.com/xps/2005/06"
KEY_NS = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key"
MB = 1 << 20


def path(data="M 0,0 L 1,1", extra=""):
    return '<Path Data="%s" Fill="#000000"%s/>' % (data, extra)


def runs(uri, count):
    return "".join('<Glyphs FontUri="%s" FontRenderingEmSize="12" OriginX="10" OriginY="%d" '
                   'UnicodeString="x"/>' % (uri(i), 20 + i % 900) for i in range(count))


def inputs():
    """(name, largest part in bytes, writer(path)) for each input."""
    n = 200000
    yield ("200,000 nested canvases", n * 17,
           lambda p: package(p, page=page_markup("<Canvas>" * n + path() + "</Canvas>" * n)))
    yield ("200,000 nested canvases left open", n * 8,
           lambda p: package(p, page=page_markup("<Canvas>" * n + path())[:-len("</FixedPage>")]))
    yield ("a 50 MB attribute", 50 * MB,
           lambda p: package(p, page=page_markup(path(extra=' Name="%s"' % ("n" * (50 * MB))))))
    yield ("30,000 distinct fonts", 30000 * 120,
           lambda p: package(p, page=page_markup(runs(lambda i: "/Resources/f%d.ttf" % i, 30000))))
    points = " ".join("%d,%d" % (i % 800, i % 1000) for i in range(10 ** 7))
    yield ("a Data of 10 million points", len(points) + 100,
           lambda p: package(p, page=page_markup(path("M 0,0 L " + points))))
    keys = "".join('<SolidColorBrush x:Key="k%d" Color="#000000"/>' % i for i in range(10 ** 6))
    dictionary = '<ResourceDictionary xmlns="%s" xmlns:x="%s">%s</ResourceDictionary>' % (
        NS, KEY_NS, keys)
    page = ('<FixedPage xmlns="%s" xmlns:x="%s" Width="816" Height="1056"><FixedPage.Resources>'
            '<ResourceDictionary Source="/Resources/d.dict"/></FixedPage.Resources>%s</FixedPage>'
            % (NS, KEY_NS, "".join(path(extra=' Fill="{StaticResource k%d}"' % (i * 9973))
                                   .replace(' Fill="#000000"', "", 1) for i in range(100))))
    yield ("a remote dictionary of a million keys", len(dictionary),
           lambda p: package(p, page=page, parts={"Resources/d.dict": dictionary}))
    brush = ('<Path Data="M 0,0 L 9,0 9,9 Z"><Path.Fill><ImageBrush ImageSource="%s" '
             'Viewbox="0,0,1,1" Viewport="0,0,9,9" ViewboxUnits="Absolute" '
             'ViewportUnits="Absolute"/></Path.Fill></Path>')
    yield ("image brushes naming a missing and a huge image", 200 * MB,
           lambda p: package(p, page=page_markup(brush % "/missing.png" + brush % "/huge.png"),
                             parts={"huge.png": b"\x89PNG\r\n\x1a\n" + bytes(200 * MB)}))
    yield ("100,000 canvases between paths", 100000 * 50,
           lambda p: package(p, page=page_markup(("<Canvas/>" + path()) * 100000)))
    yield ("100,000 nested prefix declarations", 100000 * 40,
           lambda p: package(p, page=page_markup(
               "".join('<Canvas xmlns:p%d="urn:x%d">' % (i, i) for i in range(100000)) + path() +
               "</Canvas>" * 100000)))
    yield ("a 256 MiB part that is no font, named by 40 runs", 256 * MB,
           lambda p: package(p, page=page_markup(runs(lambda i: "/Resources/big.ttf", 40)),
                             parts={"Resources/big.ttf": bytes(256 * MB)}))
    big_page = page_markup(path() * (64 * MB // 40))
    yield ("100 PageContent naming one 64 MiB page", len(big_page),
           lambda p: package(p, pages=[big_page], page_contents=None, parts={
               "Documents/1/FixedDocument.fdoc":
                   '<FixedDocument xmlns="%s">%s</FixedDocument>'
                   % (NS, '<PageContent Source="Pages/1.fpage"/>' * 100)}))


def run_limited(args, limit_bytes, timeout):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
    start = time.monotonic()
    try:
        done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              preexec_fn=limit, timeout=timeout)
        return done.returncode, time.monotonic() - start, done.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, time.monotonic() - start, "timed out"


# Inputs whose parts inflate to more than a hundred times their archive, which the inflation
# budget refuses, saying so.
BOMBS = {"a Data of 10 million points"}

# Inputs whose markup is sound to its end: a page of theirs that ends early ran out of memory.
MARKUP_SOUND = {"200,000 nested canvases", "a 50 MB attribute", "a Data of 10 million points",
                "100,000 canvases between paths"}


def batch_goes_on(xpsfilter, source, name, limit, work):
    """The failures of an svg batch of the input and a small document: whatever the input
    costs, the document after it is read and its pages written."""
    small = os.path.join(work, "small.xps")
    package(small, page=page_markup(path()))
    pages = os.path.join(work, "batch")
    code, _, err = run_limited([xpsfilter, "svg", "--jobs", "1", source, small, "-o", pages],
                               limit, 300)
    written = os.path.exists(os.path.join(pages, "small", "page-1.svg"))
    subprocess.run(["rm", "-rf", pages], check=False)
    if code is None or code < 0 or code > 1 or not written:
        return ["%s (svg batch): the document after it was not read (exit %s): %s"
                % (name, code, err.strip()[-300:])]
    return []


def main():
    xpsfilter = sys.argv[1]
    times = "--times" in sys.argv[2:]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for index, (name, largest, write) in enumerate(inputs()):
            source = os.path.join(work, "input-%d.xps" % index)
            write(source)
            limit = 4 * largest + 100 * MB
            pages = os.path.join(work, "pages")
            for command in ("text", "info", "svg"):
                args = [xpsfilter, command, source] + (["-o", pages] if command == "svg" else [])
                code, seconds, err = run_limited(args, limit, 300)
                line = "%-52s %-5s %7.2f s  exit %s" % (name, command, seconds, code)
                print(line if times else line.rsplit("  ", 1)[0] + "  exit %s" % code)
                if code is None or code < 0 or code > 1:
                    failures.append("%s (%s): %s" % (name, command, err.strip()[-300:] or code))
                if "ends early" in err and "out of memory" not in err and seconds > 0 and \
                        name in MARKUP_SOUND:
                    failures.append("%s (%s): memory running out told as damage: %s"
                                    % (name, command, err.strip()[-300:]))
                if name in BOMBS and "beyond the" not in err:
                    failures.append("%s (%s): refused without naming the budget: %s"
                                    % (name, command, err.strip()[-300:]))
            failures.extend(batch_goes_on(xpsfilter, source, name, limit, work))
            os.remove(source)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
