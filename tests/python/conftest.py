"""What the module's tests share: the command they compare with, the corpus, small packages
made in code (tests/cli/xps_fixture.py), and the command's output for a file, run once."""
import functools
import glob
import os
import subprocess
import sys
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))

COMMAND = os.environ.get("XPSFILTER_COMMAND", "")
CORPUS = os.environ.get("XPSFILTER_CORPUS_DIR", "")
SAMPLE = os.path.join(HERE, "..", "..", "samples", "sample.xps")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def corpus_files():
    """Every file of the corpus (files/ and more/, read in place), sorted; none without it."""
    if not CORPUS or not os.path.isdir(CORPUS):
        return []
    found = set()
    for folder in (CORPUS, os.path.join(CORPUS, "..", "more")):
        for pattern in ("**/*.xps", "**/*.oxps"):
            found.update(os.path.realpath(p)
                         for p in glob.glob(os.path.join(folder, pattern), recursive=True))
    return sorted(found)


def program_env():
    """The environment for the build's programs: under the sanitizers they carry their runtime,
    which the interpreter's preloaded one would clash with."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


@functools.lru_cache(maxsize=None)
def command(*args):
    """The command's exit code, stdout and stderr lines for `args`."""
    if not COMMAND:
        pytest.skip("XPSFILTER_COMMAND is not set")
    run = subprocess.run([COMMAND, *args], capture_output=True, env=program_env())
    return run.returncode, run.stdout.decode("utf-8", "replace"), \
        run.stderr.decode("utf-8", "replace").splitlines()


def command_reason(path):
    """The reason the command gives for a file that fails: its stderr line without "FILE: "."""
    code, _, errors = command("text", path)
    assert code == 1 and len(errors) == 1 and errors[0].startswith(path + ": "), errors
    return errors[0][len(path) + 2:]


@functools.lru_cache(maxsize=None)
def command_svg_page(path, page):
    """The file `xpsfilter svg --pages PAGE` writes for the page."""
    with tempfile.TemporaryDirectory() as out:
        code, _, errors = command("svg", "--pages", str(page), path, "-o", out)
        assert code == 0, errors
        names = [n for n in os.listdir(out) if n.endswith(".svg")]
        assert len(names) == 1, names
        with open(os.path.join(out, names[0]), encoding="utf-8") as f:
            return f.read()



@functools.lru_cache(maxsize=None)
def command_svg_pages(path):
    """The files `xpsfilter svg` writes for the document, by page index."""
    with tempfile.TemporaryDirectory() as out:
        code, _, errors = command("svg", path, "-o", out)
        assert code == 0, errors
        pages = {}
        for name in os.listdir(out):
            with open(os.path.join(out, name), encoding="utf-8") as f:
                pages[int(name[len("page-"):-len(".svg")])] = f.read()
        return dict(sorted(pages.items()))
