#!/usr/bin/env python3
"""Links and outlines of xpsfilter (`xpsfilter info`) against MuPDF's (bench/mupdf_links.js).

    bench/compare_links.py [--build DIR] FILE ...

For each file, the links of each page are paired by URI and area (MuPDF's bounds, in points,
taken to page units; a pair overlaps by at least half of the smaller), and the outline entries
by title in order, with their depth in the outline's tree. Prints a line for each file and
one for each difference: a link or entry one side has and the other has not, or a pair whose
internal target differs (where MuPDF resolves one). Exit 1 on any difference.
"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def ours(build, path):
    out = subprocess.run([os.path.join(build, "bin", "xpsfilter"), "info", path],
                         capture_output=True, text=True).stdout
    info = json.loads(out) if out.strip() else {"pages": [], "outlines": []}
    links = []
    for page in info.get("pages", []):
        for link in page.get("links", []):
            links.append({"page": page["index"], "uri": link["uri"],
                          "box": (link["x"], link["y"], link["x"] + link["width"],
                                  link["y"] + link["height"]),
                          "target": link["target_page"]})
    outline = []

    # Levels compare as MuPDF gives them: the depth in the tree that the levels make.
    def walk(entries, depth):
        for entry in entries:
            outline.append({"title": entry["title"], "level": depth,
                            "target": entry["target_page"]})
            walk(entry.get("children", []), depth + 1)
    for document in info.get("outlines", []):
        walk(document["outline"], 1)
    return links, outline


def peers(path):
    out = subprocess.run(["mutool", "run", os.path.join(HERE, "mupdf_links.js"), path],
                         capture_output=True, text=True).stdout
    links, outline = [], []
    for line in out.splitlines():
        item = json.loads(line)
        target = item.get("target")
        target = target + 1 if isinstance(target, int) and target >= 0 else None
        if "outline" in item:
            outline.append({"title": item["title"], "level": item["outline"], "target": target})
        else:
            b = [v * 96 / 72 for v in item["bounds"]]
            links.append({"page": item["page"], "uri": item["uri"], "box": tuple(b),
                          "target": target})
    return links, outline


def overlap(a, b):
    w = min(a[2], b[2]) - max(a[0], b[0])
    h = min(a[3], b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    smaller = min((a[2] - a[0]) * (a[3] - a[1]), (b[2] - b[0]) * (b[3] - b[1]))
    return w * h / smaller if smaller > 0 else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build", "dev"))
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    differences = 0
    for path in args.files:
        mine, my_outline = ours(args.build, path)
        theirs, their_outline = peers(path)
        lines = []
        unmatched = list(theirs)
        for link in mine:
            match = next((t for t in unmatched if t["page"] == link["page"] and
                          t["uri"].split("#")[-1] == link["uri"].split("#")[-1] and
                          overlap(t["box"], link["box"]) >= 0.5), None)
            if match is None:
                lines.append("  only ours: page %d %s" % (link["page"], link["uri"]))
                continue
            unmatched.remove(match)
            if match["target"] is not None and match["target"] != link["target"]:
                lines.append("  target differs: page %d %s: ours %s, MuPDF's %s"
                             % (link["page"], link["uri"], link["target"], match["target"]))
        for link in unmatched:
            lines.append("  only MuPDF's: page %d %s" % (link["page"], link["uri"]))
        for a, b in zip(my_outline, their_outline):
            if a["title"] != b["title"] or a["level"] != b["level"] or (
                    b["target"] is not None and a["target"] != b["target"]):
                lines.append("  outline differs: ours %s, MuPDF's %s" % (a, b))
        if len(my_outline) != len(their_outline):
            lines.append("  outline entries: ours %d, MuPDF's %d"
                         % (len(my_outline), len(their_outline)))
        print("%s: %d links (MuPDF %d), %d outline entries (MuPDF %d)%s"
              % (os.path.basename(path), len(mine), len(theirs), len(my_outline),
                 len(their_outline), "" if lines else ", the same"))
        for line in lines:
            print(line)
        differences += len(lines)
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
