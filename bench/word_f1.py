#!/usr/bin/env python3
"""Word fidelity of xpsfilter's text against a peer reader, file by file.

    bench/word_f1.py [--build DIR] [--baseline DIR] [--files FILE ...]

For every XPS and OpenXPS file of the corpus (../shared/corpus: files/, files/generated/, more/
and more/oxps/, not the invalid ones) the reference text is `mutool draw -F txt`, or for right-to-left
files (an odd BidiLevel, or a twentieth of the letters right-to-left) `xpstopdf` followed by
`pdftotext`, since mutool keeps visual order; those get a second row against mutool. Words are the lower-cased maximal runs of word characters (\\w+) of two
characters or more; word F1 is that of the two word multisets, bigram F1 that of the multisets of
consecutive word pairs, which sees merged columns. Files whose reference has fewer than 5 words
are left out. Prints a table for `text`, `text --runs` and `text --layout` of the build (and of
the baseline build when given, for before and after) and the means.
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import zipfile

WORD = re.compile(r"\w+", re.UNICODE)


def words(text):
    return [w for w in (m.group(0).lower() for m in WORD.finditer(text)) if len(w) >= 2]


def f1(reference, candidate):
    ref = collections.Counter(reference)
    got = collections.Counter(candidate)
    common = sum((ref & got).values())
    if not ref and not got:
        return 1.0
    if common == 0:
        return 0.0
    precision = common / sum(got.values())
    recall = common / sum(ref.values())
    return 2 * precision * recall / (precision + recall)


def bigrams(word_list):
    return list(zip(word_list, word_list[1:]))


def run(args):
    try:
        result = subprocess.run(args, capture_output=True, timeout=600)
    except (OSError, subprocess.TimeoutExpired):
        return ""
    return result.stdout.decode("utf-8", errors="replace")


RIGHT_TO_LEFT = re.compile("[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]")
LETTER = re.compile(r"[^\W\d_]", re.UNICODE)


def is_right_to_left(path):
    """A file whose Glyphs carry an odd BidiLevel, or whose text is at least a twentieth
    right-to-left letters: some producers write those in visual order at an even level."""
    right_to_left = letters = 0
    try:
        with zipfile.ZipFile(path) as archive:
            for name in archive.namelist():
                if not name.lower().endswith(".fpage"):
                    continue
                data = archive.read(name)
                text = data.decode("utf-16" if data[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8",
                                   errors="replace")
                if re.search(r'BidiLevel="[13579]"', text):
                    return True
                for value in re.findall(r'UnicodeString="([^"]*)"', text):
                    right_to_left += len(RIGHT_TO_LEFT.findall(value))
                    letters += len(LETTER.findall(value))
    except (zipfile.BadZipFile, OSError):
        pass
    return letters > 0 and right_to_left * 20 >= letters


def pdftotext_text(path):
    with tempfile.TemporaryDirectory() as work:
        pdf = os.path.join(work, "out.pdf")
        subprocess.run(["xpstopdf", path, pdf], capture_output=True, timeout=600)
        return run(["pdftotext", "-enc", "UTF-8", pdf, "-"])


def mutool_text(path):
    return run(["mutool", "draw", "-F", "txt", "-o", "-", path])


def references(path):
    """The references a file is measured against: mutool, and for right-to-left files first
    xpstopdf and pdftotext, mutool's visual order after it."""
    if is_right_to_left(path):
        return [("xpstopdf+pdftotext", pdftotext_text(path)), ("mutool", mutool_text(path))]
    return [("mutool", mutool_text(path))]


def corpus_files(root):
    found = []
    for folder, _, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        if "invalid" in relative.split(os.sep):
            continue
        found += [os.path.join(folder, n) for n in names
                  if n.lower().endswith(".xps") or n.lower().endswith(".oxps")]
    return sorted(found)


MODES = {"text": ["text"], "runs": ["text", "--runs"], "layout": ["text", "--layout"]}


def measure(tool, path, reference_words):
    scores = {}
    for mode, args in MODES.items():
        output = run([tool] + args + [path])
        got = words(output)
        scores[mode] = f1(reference_words, got)
        if mode == "layout":
            scores["layout-bigram"] = f1(bigrams(reference_words), bigrams(got))
    return scores


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "dev"))
    parser.add_argument("--baseline")
    parser.add_argument("--corpus", default=os.environ.get(
        "XPSFILTER_CORPUS_ROOT", os.path.join(here, "..", "..", "shared", "corpus")))
    parser.add_argument("--files", nargs="*")
    options = parser.parse_args()
    builds = [("new", os.path.join(options.build, "bin", "xpsfilter"))]
    if options.baseline:
        builds.insert(0, ("base", os.path.join(options.baseline, "bin", "xpsfilter")))
    files = options.files or corpus_files(options.corpus)
    columns = [f"{b}:{m}" for b, _ in builds for m in list(MODES) + ["layout-bigram"]]
    print("| file | reference | words | " + " | ".join(columns) + " |")
    print("|---" * (3 + len(columns)) + "|")
    totals = collections.defaultdict(list)
    for path in files:
        for index, (source, text) in enumerate(references(path)):
            reference_words = words(text)
            if len(reference_words) < 5:
                continue
            row = []
            for build, tool in builds:
                scores = measure(tool, path, reference_words)
                for mode in list(MODES) + ["layout-bigram"]:
                    # The means take each file once, against its first reference.
                    if index == 0:
                        totals[f"{build}:{mode}"].append(scores[mode])
                    row.append(f"{scores[mode]:.3f}")
            name = os.path.relpath(path, options.corpus)
            print(f"| {name} | {source} | {len(reference_words)} | " + " | ".join(row) + " |")
            sys.stdout.flush()
    print("| mean | | | " + " | ".join(
        f"{sum(totals[c]) / len(totals[c]):.3f}" if totals[c] else "-" for c in columns) + " |")


if __name__ == "__main__":
    main()
