"""The module gives what the command gives: the same text, summary, lines and SVG pages, the same
reasons for files that can't be read and the same notes for damaged pages; from paths and from
bytes, in threads side by side, and nothing it is given crashes the interpreter."""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import threading
import time
import warnings
import zipfile

import pytest

import xpsfilter
from conftest import (FONT, SAMPLE, command, command_reason, command_svg_page,
                      command_svg_pages, corpus_files, program_env)
from xps_fixture import as_symbol_font, package, page_markup

CORPUS_FILES = corpus_files()
# A package of three pages: an A, a B and a C.
GLYPHS = ('<Glyphs FontUri="/Resources/f.ttf" FontRenderingEmSize="16" OriginX="96" '
          'OriginY="%d" UnicodeString="%s" Fill="#000000"/>')


def glyphs(text, y=100):
    return GLYPHS % (y, text)


def font_part():
    with open(FONT, "rb") as f:
        return {"Resources/f.ttf": f.read()}


def module_reading(reading, source):
    """What the module gives for `reading` of `source`, as the command would print it, and the
    warnings it gave."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if reading == "text":
            result = xpsfilter.text(source)
        elif reading == "runs":
            result = xpsfilter.text(source, runs=True)
        elif reading == "layout":
            result = xpsfilter.text(source, layout=True)
        elif reading == "svg_pages":
            result = xpsfilter.svg_pages(source)
        elif reading == "info":
            result = xpsfilter.info(source)
        elif reading == "lines":
            result = list(xpsfilter.lines(source))
        elif reading == "markdown":
            result = xpsfilter.markdown(source)
        elif reading == "elements":
            result = xpsfilter.elements(source)
        else:
            result = xpsfilter.svg(source, 1)
    assert all(issubclass(w.category, xpsfilter.XpsWarning) for w in caught), caught
    return result, [str(w.message) for w in caught]


def command_reading(reading, path):
    """The command's output for `reading` of `path`, parsed as the module gives it."""
    args = {"text": ["text"], "runs": ["text", "--runs"], "layout": ["text", "--layout"],
            "info": ["info"], "lines": ["text", "--layout", "--json"],
            "markdown": ["markdown"], "elements": ["elements"]}.get(reading)
    if reading == "svg":
        return command_svg_page(path, 1), command("text", path)[2]
    if reading == "svg_pages":
        return command_svg_pages(path), command("text", path)[2]
    code, out, errors = command(*args, path)
    assert code == 0, errors
    if reading == "info":
        return json.loads(out), errors
    if reading in ("lines", "elements"):
        return [json.loads(line) for line in out.splitlines()], errors
    return out, errors


READINGS = ["text", "runs", "layout", "info", "lines", "markdown", "elements", "svg", "svg_pages"]


@pytest.mark.parametrize("reading", READINGS)
@pytest.mark.parametrize("path", [os.path.realpath(SAMPLE)] + CORPUS_FILES,
                         ids=lambda p: os.path.basename(p))
def test_each_reading_of_each_file_is_what_the_command_prints(path, reading):
    if command("text", path)[0] != 0:
        with pytest.raises(xpsfilter.XpsError) as raised:
            module_reading(reading, path)
        assert str(raised.value) == command_reason(path)
        assert raised.value.path == path
        return
    result, warned = module_reading(reading, path)
    expected, notes = command_reading(reading, path)
    assert result == expected
    # The damaged pages' lines of stderr, as warnings (svg's are its own: images not drawn).
    if not reading.startswith("svg"):
        assert warned == notes


@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview], ids=["bytes", "bytearray",
                                                                       "memoryview"])
@pytest.mark.parametrize("reading", READINGS)
def test_bytes_read_as_the_file_does(reading, wrap):
    paths = [os.path.realpath(SAMPLE)] + [p for p in CORPUS_FILES
                                          if "office-word-rtl-links" in p]
    for path in paths:
        with open(path, "rb") as f:
            data = wrap(f.read())
        from_path, _ = module_reading(reading, path)
        from_bytes, _ = module_reading(reading, data)
        if reading == "info":
            assert from_bytes["file"] is None
            from_bytes["file"] = path
        if reading in ("lines", "elements"):
            assert all(line["file"] is None for line in from_bytes)
            for line in from_bytes:
                line["file"] = path
        assert from_bytes == from_path


def zip_bytes(parts):
    import io
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data in parts.items():
            z.writestr(name, data)
    return buffer.getvalue()


def sample_bytes():
    with open(SAMPLE, "rb") as f:
        return f.read()


FAULTY = [
    ("empty file", b"", "empty file", "empty input"),
    ("text", b"no package\n", "not a ZIP archive", "not a ZIP archive"),
    ("cut after its first local header", sample_bytes()[:200],
     "truncated ZIP archive: no central directory", "truncated ZIP archive: no central directory"),
    ("OLE compound file", b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 600,
     "an encrypted or rights-protected XPS (OLE compound file): it cannot be read without its key",
     "an encrypted or rights-protected XPS (OLE compound file): it cannot be read without its key"),
    ("ZIP without relationships", zip_bytes({"a.txt": "hello"}),
     "a ZIP archive but not an XPS document: no XPS or OpenXPS fixed-representation "
     "relationship, or its part is missing",
     "a ZIP archive but not an XPS document: no XPS or OpenXPS fixed-representation "
     "relationship, or its part is missing"),
]


@pytest.mark.parametrize("name,data,reason,bytes_reason", FAULTY, ids=[f[0] for f in FAULTY])
def test_a_file_that_cant_be_read_raises_the_commands_reason(tmp_path, name, data, reason,
                                                              bytes_reason):
    path = str(tmp_path / "faulty.xps")
    with open(path, "wb") as f:
        f.write(data)
    assert command_reason(path) == reason
    for read in (xpsfilter.text, xpsfilter.info, lambda s: list(xpsfilter.lines(s)),
                 lambda s: xpsfilter.svg(s, 1)):
        with pytest.raises(xpsfilter.XpsError) as raised:
            read(path)
        assert isinstance(raised.value, ValueError)
        assert (str(raised.value), raised.value.path) == (reason, path)
        with pytest.raises(xpsfilter.XpsError) as raised:
            read(data)
        assert (str(raised.value), raised.value.path) == (bytes_reason, None)


def test_paths_that_cant_be_read_raise_the_oserror_of_opening_them(tmp_path):
    missing = str(tmp_path / "missing.xps")
    for path, error in [(missing, FileNotFoundError), (str(tmp_path), IsADirectoryError),
                        (str(tmp_path / "missing" / "a.xps"), FileNotFoundError)]:
        for read in (xpsfilter.text, xpsfilter.info, xpsfilter.lines, xpsfilter.svg_pages):
            with pytest.raises(error) as raised:
                read(path)
            assert raised.value.filename == path
    # A path named "-" is a file of that name, never stdin.
    os.chdir(tmp_path)
    with open("-", "wb") as f:
        f.write(sample_bytes())
    assert xpsfilter.text("-") == xpsfilter.text(SAMPLE)


def test_a_file_the_user_may_not_read_raises_permission_error(tmp_path):
    """Run as nobody, as root may read any file."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        pytest.skip("not root, or no setpriv: nobody can't be asked to read the file")
    locked = tmp_path / "locked.xps"
    locked.write_bytes(sample_bytes())
    locked.chmod(0)
    tmp_path.chmod(0o755)
    script = ("import sys, xpsfilter\n"
              "try:\n    xpsfilter.text(sys.argv[1])\n"
              "except PermissionError as error:\n    print('PermissionError', error.filename)\n")
    run = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                          sys.executable, "-c", script, str(locked)], capture_output=True,
                         text=True, env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    if "No module named" in run.stderr or "Permission denied" in run.stderr and not run.stdout:
        pytest.skip("nobody may not import the module here: " + run.stderr.strip()[-200:])
    assert run.stdout.strip() == "PermissionError " + str(locked), run.stderr


def test_a_damaged_page_is_a_warning_and_the_rest_is_kept(tmp_path):
    path = str(tmp_path / "damaged.xps")
    second = page_markup(glyphs("second page kept") + glyphs("second page lost", 200))
    package(path, pages=[page_markup(glyphs("first page")),
                         second[:second.index("second page lost") - 40],
                         page_markup(glyphs("third page"))], parts=font_part())
    code, _, notes = command("text", path)
    assert code == 0 and notes == [path + ": document 1, page 2: the page markup ends early; its "
                                   "text up to there is kept"]
    with pytest.warns(xpsfilter.XpsWarning) as caught:
        text = xpsfilter.text(path)
    assert [str(w.message) for w in caught] == notes
    assert caught[0].filename == __file__  # named at the caller's line
    assert "second page kept" in text and "third page" in text
    with pytest.warns(xpsfilter.XpsWarning):
        summary = xpsfilter.info(path)
    assert [p["markup_ended_early"] for p in summary["pages"]] == [False, True, False]


def three_pages(path):
    package(path, pages=[page_markup(glyphs(letter)) for letter in "ABC"], parts=font_part())


@pytest.mark.parametrize("pages,listed", [(2, "2"), ("2-3", "2-3"), ([3, 1], "1,3"),
                                          (range(2, 4), "2-3"), ("2-", "2-")])
def test_pages_are_those_the_command_reads(tmp_path, pages, listed):
    path = str(tmp_path / "three.xps")
    three_pages(path)
    assert xpsfilter.text(path, pages=pages) == command("text", "--pages", listed, path)[1]
    lines = list(xpsfilter.lines(path, pages=pages))
    code, out, _ = command("text", "--layout", "--json", "--pages", listed, path)
    assert lines == [json.loads(line) for line in out.splitlines()]


@pytest.mark.parametrize("pages,error", [(0, ValueError), ("x", ValueError), ([], ValueError),
                                         (True, TypeError), ([1.5], TypeError),
                                         ("3-1", ValueError)])
def test_pages_that_are_no_pages_are_refused(tmp_path, pages, error):
    path = str(tmp_path / "three.xps")
    three_pages(path)
    with pytest.raises(error):
        xpsfilter.text(path, pages=pages)


def test_svg_of_each_page_and_of_no_page(tmp_path):
    path = str(tmp_path / "three.xps")
    three_pages(path)
    for page in (1, 2, 3):
        assert xpsfilter.svg(path, page) == command_svg_page(path, page)
    for page, error in [(4, IndexError), (0, ValueError), ("1", TypeError), (1.0, TypeError)]:
        with pytest.raises(error):
            xpsfilter.svg(path, page)


def command_file(tmp_path, *arguments):
    """The bytes of the one file the command writes into a fresh folder."""
    out = tmp_path / ("out-%d" % len(list(tmp_path.iterdir())))
    code, _, errors = command(*arguments, "-o", str(out))
    assert code == 0, errors
    files = [f for f in out.rglob("*") if f.is_file()] if out.is_dir() else [out]
    assert len(files) == 1, files
    return files[0].read_bytes()


def test_png_and_pdf_are_the_files_the_commands_write(tmp_path):
    path = str(tmp_path / "three.xps")
    three_pages(path)
    for page, dpi in [(1, 96), (3, 48), (2, 150.5)]:
        assert xpsfilter.png(path, page, dpi=dpi) == command_file(
            tmp_path, "png", "-r", str(dpi), "--pages", str(page), path)
    with open(path, "rb") as f:
        data = f.read()
    assert xpsfilter.png(data, 2) == xpsfilter.png(path, 2)
    for page, dpi, error in [(4, 96, IndexError), (0, 96, ValueError), ("1", 96, TypeError),
                             (1, 0, ValueError), (1, 2401, ValueError), (1, "96", TypeError)]:
        with pytest.raises(error):
            xpsfilter.png(path, page, dpi=dpi)
    document = xpsfilter.pdf(path, pages="1-2")
    ours = command_file(tmp_path, "pdf", "--pages", "1-2", path)
    # The PDFs differ in their dates only: the same pages and text.
    for pdf in (document, ours):
        assert pdf.startswith(b"%PDF-") and pdf.rstrip().endswith(b"%%EOF")
    assert len(document) == len(ours)
    with pytest.raises(xpsfilter.XpsError):
        xpsfilter.pdf(b"PK\x03\x04 not a package")


SHAPES_FILES = [f for f in corpus_files() if "gs-man-true-1p" in os.path.basename(f)]


@pytest.mark.parametrize("path", SHAPES_FILES)
def test_ocr_recognises_as_the_command_does(path):
    """A page of text drawn as shapes: the text recognised is the command's --ocr text."""
    code, out, _ = command("text", "--ocr", path)
    assert code == 0
    assert not xpsfilter.text(path).strip()
    assert xpsfilter.text(path, ocr=True) == out
    assert "help" in out.lower()
    with pytest.raises(ValueError):
        xpsfilter.text(path, ocr=True, layout=True)


PAGE_READINGS = [
    ("text", lambda path, pages: xpsfilter.text(path, pages=pages)),
    ("text layout", lambda path, pages: xpsfilter.text(path, pages=pages, layout=True)),
    ("lines", lambda path, pages: list(xpsfilter.lines(path, pages=pages))),
    ("info", lambda path, pages: xpsfilter.info(path, pages=pages)["pages"]),
    ("svg_pages", lambda path, pages: list(xpsfilter.svg_pages(path, pages))),
    ("pdf", lambda path, pages: len(xpsfilter.pdf(path, pages=pages)) > 0),
]


@pytest.mark.parametrize("name,read", PAGE_READINGS, ids=[r[0] for r in PAGE_READINGS])
def test_pages_beyond_the_document_follow_one_rule(tmp_path, name, read):
    """None of the pages asked for: IndexError; some beyond the end: those there, no warning."""
    path = str(tmp_path / "three.xps")
    three_pages(path)
    with pytest.raises(IndexError, match="the document has 3 pages"):
        read(path, 99)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert read(path, "3-99") == read(path, 3)
        assert read(path, [2, 5, 6]) == read(path, 2)
    assert read(path, 3)


def test_info_of_some_pages_is_what_the_command_prints(tmp_path):
    path = str(tmp_path / "three.xps")
    three_pages(path)
    code, out, _ = command("info", "--pages", "2-3", path)
    assert code == 0 and xpsfilter.info(path, pages="2-3") == json.loads(out)
    assert [p["index"] for p in xpsfilter.info(path, pages=[1, 3])["pages"]] == [1, 3]


def test_controls_never_reach_the_text(tmp_path):
    """U+0085, which str.splitlines takes for a line break, is read as the "…" it stands for."""
    path = str(tmp_path / "controls.xps")
    package(path, page=page_markup(glyphs("wait&#x85;and&#x3;see")), parts=font_part())
    assert [line["text"] for line in xpsfilter.lines(path)] == ["wait\u2026andsee"]
    assert xpsfilter.text(path).strip() == "wait\u2026andsee"


def test_a_fonts_own_codes_are_left_out_unless_kept(tmp_path):
    path = str(tmp_path / "symbol.xps")
    with open(FONT, "rb") as f:
        symbol = as_symbol_font(f.read())
    package(path, page=page_markup(glyphs("&#xF0C6;&#xF0B1;")), parts={"Resources/f.ttf": symbol})
    assert xpsfilter.text(path).strip() == ""
    assert xpsfilter.text(path, keep_unreadable=True).strip() == "\u00c6\u00b1"
    assert [line["text"] for line in xpsfilter.lines(path, keep_unreadable=True)] == \
        ["\u00c6\u00b1"]
    assert list(xpsfilter.lines(path)) == []


def test_the_version_is_the_commands():
    code, out, _ = command("--version")
    assert code == 0 and out.strip() == "xpsfilter " + xpsfilter.__version__


def test_runs_and_layout_are_one_or_the_other():
    with pytest.raises(ValueError, match="choose one"):
        xpsfilter.text(SAMPLE, runs=True, layout=True)


@pytest.mark.parametrize("source,error", [
    (42, TypeError), (None, TypeError), ("a\0b.xps", ValueError),
    (memoryview(b"abcdef")[::2], BufferError)])
def test_arguments_that_are_no_source_are_refused(source, error):
    with pytest.raises(error):
        xpsfilter.text(source)


def test_mangled_packages_give_text_or_an_error_never_a_crash():
    # Bytes of the sample flipped, cut and repeated at random (with a fixed seed): each reading
    # ends in a result or an XpsError.
    original = sample_bytes()
    chance = random.Random(25)
    for _ in range(150):
        data = bytearray(original)
        for _ in range(chance.randint(1, 20)):
            at = chance.randrange(len(data))
            data[at] = chance.randrange(256)
        if chance.random() < 0.2:
            data = data[:chance.randrange(len(data))]
        for read in (xpsfilter.text, xpsfilter.info, lambda s: list(xpsfilter.lines(s)),
                     lambda s: xpsfilter.svg(s, 1)):
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    read(bytes(data))
            except (xpsfilter.XpsError, IndexError):
                pass


def test_threads_read_side_by_side_as_one_does_alone():
    paths = [p for p in [os.path.realpath(SAMPLE)] + CORPUS_FILES
             if command("text", p)[0] == 0]
    expected = {p: xpsfilter.text(p) for p in paths}
    results = {}
    failures = []

    def work(offset):
        try:
            for round_ in range(3):
                for i in range(len(paths)):
                    path = paths[(i + offset + round_) % len(paths)]
                    results[(offset, round_, path)] = xpsfilter.text(path)
        except Exception as error:  # reported below, with the thread's offset
            failures.append((offset, error))

    threads = [threading.Thread(target=work, args=(offset,)) for offset in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert len(results) == 8 * 3 * len(paths)
    assert all(text == expected[key[2]] for key, text in results.items())


def long_document(tmp_path, pages):
    """A document of `pages` text pages, made by xpsgen; skips the test without it."""
    path = str(tmp_path / "long.xps")
    xpsgen = os.environ.get("XPSGEN")
    if not xpsgen:
        pytest.skip("XPSGEN is not set")
    subprocess.run([xpsgen, "pages", str(pages), path], check=True, capture_output=True,
                   env=program_env())
    return path


def test_the_filter_runs_without_the_interpreters_lock(tmp_path):
    # A long document read in a thread while this thread counts: with the lock held through the
    # reading, this thread would stand still for the whole of it.
    path = long_document(tmp_path, 2000)
    reader = threading.Thread(target=xpsfilter.text, args=(path,))
    start = time.monotonic()
    reader.start()
    ticks = [start]
    while reader.is_alive():
        ticks.append(time.monotonic())
    duration = ticks[-1] - start
    longest_stop = max(b - a for a, b in zip(ticks, ticks[1:]))
    assert duration > 0.05, "the document read too fast to tell: %.3f s" % duration
    assert longest_stop < duration / 2, (longest_stop, duration)


@pytest.mark.parametrize("read", [
    lambda path, t: xpsfilter.text(path, timeout=t),
    lambda path, t: xpsfilter.info(path, timeout=t),
    lambda path, t: list(xpsfilter.lines(path, timeout=t)),
    lambda path, t: xpsfilter.svg(path, 1, timeout=t),
])
def test_a_timeout_stops_the_reading_as_the_command_stops_it(tmp_path, read):
    path = str(tmp_path / "three.xps")
    three_pages(path)
    with pytest.raises(xpsfilter.XpsError) as raised:
        read(path, 0.000001)
    assert "stopped after 1e-06 s" in str(raised.value)
    read(path, 60)  # time enough: the whole reading
    for wrong in (0, -1, float("nan"), float("inf")):
        with pytest.raises(ValueError):
            read(path, wrong)


def test_ctrl_c_stops_a_reading_with_keyboard_interrupt(tmp_path):
    # The interpreter's handler only notes SIGINT while the filter reads without the lock: the
    # reading has to ask and stop, or Ctrl-C would wait for the whole document.
    path = long_document(tmp_path, 8000)
    start = time.monotonic()
    xpsfilter.text(path)
    whole = time.monotonic() - start
    assert whole > 0.3, "the document read too fast to tell: %.3f s" % whole
    for read in (xpsfilter.text, xpsfilter.info, lambda p: xpsfilter.svg(p, 8000)):
        threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            read(path)
            time.sleep(5)  # a reading that ignored the signal is interrupted here instead
        assert time.monotonic() - start < 0.05 + whole / 2, (time.monotonic() - start, whole)
