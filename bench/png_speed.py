#!/usr/bin/env python3
"""`xpsfilter png` against `mutool draw -F png`, at 96 pixels an inch, file by file.

    bench/png_speed.py [--build DIR] [--rounds N] FILE.xps|FILE.oxps ...

Each round runs the two one after the other on the same file (the machine is shared: the two
see the same load), writing every page's image into a fresh folder; the table gives the median
of the rounds, the ratio mutool/ours (above 1: ours is faster) and the mean bytes a page.
"""
import argparse
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from timing import timed  # noqa: E402




def folder_bytes(folder):
    names = os.listdir(folder)
    return sum(os.path.getsize(os.path.join(folder, n)) for n in names), len(names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "dev"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    xpsfilter = os.path.join(args.build, "bin", "xpsfilter")
    print("| file | pages | png ms | mutool ms | mutool/png | png KB/page | mutool KB/page |")
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: |")
    totals = [0.0, 0.0]
    for path in args.files:
        ours, peer = [], []
        with tempfile.TemporaryDirectory() as work:
            for round_ in range(args.rounds):
                mine = os.path.join(work, "ours-%d" % round_)
                theirs = os.path.join(work, "mutool-%d" % round_)
                os.mkdir(theirs)
                ours.append(timed([xpsfilter, "png", "-q", path, "-o", mine])[1])
                peer.append(timed(["mutool", "draw", "-q", "-r", "96", "-F", "png", "-o",
                                   os.path.join(theirs, "page-%d.png"), path])[1])
            ours_bytes, pages = folder_bytes(mine)
            peer_bytes, _ = folder_bytes(theirs)
        ms, peer_ms = statistics.median(ours), statistics.median(peer)
        totals[0] += ms
        totals[1] += peer_ms
        print("| %s | %d | %.1f | %.1f | %.2f | %.1f | %.1f |" % (
            os.path.basename(path), pages, ms, peer_ms, peer_ms / ms,
            ours_bytes / 1024 / max(pages, 1), peer_bytes / 1024 / max(pages, 1)))
    print("\nall: %.0f ms against mutool's %.0f (%.2f)" % (totals[0], totals[1],
                                                        totals[1] / totals[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
