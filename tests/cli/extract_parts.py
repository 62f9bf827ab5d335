"""extract takes inputs as the other commands do (several files, folders, -), writes each part
under its part name made safe and unique below the output folder, puts an input's parts in
place as a whole, and never writes over a file that is there unless --force.

Usage: extract_parts.py XPSFILTER
"""
import os
import subprocess
import sys
import tempfile

from xps_fixture import image_fill, package, page_markup, png

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args, stdin=None):
    return subprocess.run(args, stdin=stdin, capture_output=True, text=True)


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def image_fills(*names):
    return "".join(image_fill(name) for name in names)


def main():
    xpsfilter = sys.argv[1]
    picture = png(2, 2, lambda x, y: (255 * x, 0, 255 * y))
    # Part name: the file it is written as.
    expected = {
        "/Resources/plain.png": "Resources/plain.png",
        "/Resources/aux.png": "Resources/_aux.png",        # a device name on Windows
        "/Resources/_aux.png": "Resources/_aux-2.png",     # taken by the one before
        "/Resources/a:b*c.png": "Resources/a_b_c.png",     # characters Windows refuses
    }
    with tempfile.TemporaryDirectory() as work:
        one = os.path.join(work, "in", "one.xps")
        os.makedirs(os.path.dirname(one))
        package(one, page=page_markup(image_fills(*expected)),
                parts={name[1:]: picture for name in expected})
        package(os.path.join(work, "in", "two.xps"), page=page_markup(image_fills("/x.png")),
                parts={"x.png": picture})
        out = os.path.join(work, "out")
        done = run(xpsfilter, "extract", one, "-o", out)
        check(done.returncode == 0, "extract: %r" % done.stderr)
        check(files_below(out) == sorted(expected.values()),
              "extract wrote %r" % files_below(out))
        with open(os.path.join(out, "Resources", "plain.png"), "rb") as f:
            check(f.read() == picture, "the image is not as stored")

        # Written again: refused without --force, the earlier files as they were; with it, over
        # them.
        with open(os.path.join(out, "Resources", "plain.png"), "wb") as f:
            f.write(b"earlier")
        again = run(xpsfilter, "extract", one, "-o", out)
        check(again.returncode == 1 and "there already; --force writes over it" in again.stderr,
              "extract over earlier files: exit %d: %r" % (again.returncode, again.stderr))
        with open(os.path.join(out, "Resources", "plain.png"), "rb") as f:
            check(f.read() == b"earlier", "extract wrote over a file without --force")
        check(not [n for n in os.listdir(work) + os.listdir(out) if "partial" in n],
              "a refused extract left temporaries")
        forced = run(xpsfilter, "extract", "--force", one, "-o", out)
        with open(os.path.join(out, "Resources", "plain.png"), "rb") as f:
            check(forced.returncode == 0 and f.read() == picture,
                  "extract --force: %r" % forced.stderr)

        # Inputs as every command takes them: each of several gets a folder of its name.
        cases = [
            (["extract", os.path.join(work, "in"), "-o", "folder"], None,
             ["one/Resources/plain.png", "two/x.png"]),
            (["extract", one, os.path.join(work, "in", "two.xps"), "-o", "files"], None,
             ["one/Resources/plain.png", "two/x.png"]),
            (["extract", "-", "-o", "stdin"], one, ["Resources/plain.png"]),
        ]
        for args, stdin, wanted in cases:
            args[-1] = os.path.join(work, args[-1])
            with open(stdin or os.devnull, "rb") as source:
                result = run(xpsfilter, *args, stdin=source)
            written = files_below(args[-1])
            check(result.returncode == 0 and all(w in written for w in wanted),
                  "%r: exit %d, %r, wrote %r" % (args, result.returncode, result.stderr, written))

        # A folder named relative to the working folder, one that is not there yet.
        result = subprocess.run([os.path.abspath(xpsfilter), "extract", one, "-o", "here"],
                                cwd=work, capture_output=True, text=True)
        check(result.returncode == 0 and
              "Resources/plain.png" in files_below(os.path.join(work, "here")),
              "extract -o here: exit %d, %r" % (result.returncode, result.stderr))

        # A file that can't be read makes no folder.
        bad = os.path.join(work, "bad.xps")
        with open(bad, "w") as f:
            f.write("not a package")
        result = run(xpsfilter, "extract", bad, "-o", os.path.join(work, "never"))
        check(result.returncode == 1 and "not a ZIP archive" in result.stderr and
              not os.path.exists(os.path.join(work, "never")),
              "extract of a bad file: exit %d, %r" % (result.returncode, result.stderr))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
