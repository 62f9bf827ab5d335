"""The text, pages and properties of XPS and OpenXPS documents.

Each function reads one document, given as a path (``str`` or ``os.PathLike``) or as its
bytes, the way the ``xpsfilter`` command reads each of its files: the same filter library, the
same text, the same reasons when a document can't be read. The filter runs without the
interpreter's lock, so that threads read documents side by side.

>>> import xpsfilter
>>> print(xpsfilter.text("report.xps"))              # what `xpsfilter text` prints
>>> xpsfilter.info("report.xps")["pages"][0]["width"]  # what `xpsfilter info` prints
>>> for line in xpsfilter.lines("report.xps"):       # `xpsfilter text --layout --json`
...     print(line["page"], line["y"], line["text"])
>>> svg = xpsfilter.svg("report.xps", 1)             # the file `xpsfilter svg` writes
>>> pages = xpsfilter.svg_pages("report.xps")         # every page from one reading
>>> image = xpsfilter.png("report.xps", 1, dpi=150)   # the page image `xpsfilter png` writes
>>> document = xpsfilter.pdf("report.xps")            # the PDF `xpsfilter pdf` writes
>>> print(xpsfilter.markdown("report.xps"))          # what `xpsfilter markdown` prints
>>> for element in xpsfilter.elements("report.xps"):  # `xpsfilter elements`
...     print(element["type"], element["text"])

A path that can't be read raises the ``OSError`` that opening it would
(``FileNotFoundError``, ``PermissionError``, ``IsADirectoryError``); a document that can't be
read raises :class:`XpsError` (a ``ValueError``) with the command's reason. Pages asked for
that the document does not have are left out; when it has none of them, every function raises
``IndexError``. Pages that can't be read in a document that gave others are reported as
:class:`XpsWarning` warnings, one for each line the command writes on stderr. Ctrl-C stops a
reading within about 50 ms with ``KeyboardInterrupt``, within a page too.
"""
import errno
import json
import os
import stat
import warnings
from typing import Any, Dict, Iterable, Iterator, List, Optional, Tuple, TypedDict, Union

from . import _xpsfilter

__all__ = ["XpsError", "XpsWarning", "Element", "TableCell", "text", "info", "lines", "markdown",
           "elements", "svg", "svg_pages", "png", "pdf"]

Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview]
Pages = Union[None, int, str, Iterable[int]]

#: The version of the module, the same as ``xpsfilter --version`` gives.
__version__: str = _xpsfilter.version

#: The filter library the module loaded.
library_path: str = _xpsfilter.library_path


class XpsError(ValueError):
    """A document that can't be read. ``str(error)`` is the command's reason ("not a ZIP
    archive", "truncated ZIP archive: no central directory", "empty file", ...); ``path`` names
    the file, or is None for a document given as bytes."""

    def __init__(self, reason: str, path: Optional[str] = None):
        super().__init__(reason)
        self.reason = reason
        self.path = path

    def __reduce__(self) -> Tuple[Any, ...]:
        # Pickled whole (Dask moves exceptions between processes).
        return (type(self), (self.reason, self.path))


class XpsWarning(UserWarning):
    """Pages of a document that could not be read (cut off, or their part damaged), or images
    that could not be drawn: the document's other content is still given."""


def _pages_list(pages: Pages) -> Optional[str]:
    """The command's --pages list for `pages`: None, a page number, a list such as "3-5,8" or
    "10-", or page numbers (from 1, across the sequence)."""
    if pages is None or isinstance(pages, str):
        return pages
    if isinstance(pages, bool):
        raise TypeError("pages: a page number, a list such as '3-5,8', or page numbers")
    numbers: list[int]
    if isinstance(pages, int):
        numbers = [pages]
    else:
        try:
            numbers = sorted(set(pages))
        except TypeError:
            raise TypeError("pages: a page number, a list such as '3-5,8', or page numbers") \
                from None
    if not numbers:
        raise ValueError("pages: no page given")
    for number in numbers:
        if isinstance(number, bool) or not isinstance(number, int):
            raise TypeError("pages: page numbers are integers, not %r" % (number,))
        if number < 1:
            raise ValueError("pages: pages are numbered from 1, not %d" % number)
    # Runs of consecutive pages as ranges, so that range(1, 10**6) stays a short list.
    ranges = []
    first = last = numbers[0]
    for number in numbers[1:]:
        if number == last + 1:
            last = number
            continue
        ranges.append(str(first) if first == last else "%d-%d" % (first, last))
        first = last = number
    ranges.append(str(first) if first == last else "%d-%d" % (first, last))
    return ",".join(ranges)


def _check_readable(path: str) -> None:
    """Raises the OSError that reading the file at `path` would: FileNotFoundError,
    PermissionError, IsADirectoryError, ... A FIFO is not opened: nothing may write to it yet."""
    status = os.stat(path)
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if not stat.S_ISFIFO(status.st_mode):
        os.close(os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC))


def _read(command: str, source: Source, pages: Pages = None, warn: bool = True,
          timeout: Optional[float] = None, os_errors: bool = True,
          keep_unreadable: bool = False, **choices: Any) -> Dict[str, Any]:
    """Reads `source` for `command`; raises the OSError of a path that can't be read (or, without
    `os_errors`, XpsError with the command's reason) and XpsError for a document that can't
    be. The notes on its pages are "FILE: note" as the command writes them, and with `warn`
    warnings from the caller's caller."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        path = None
        reading = _xpsfilter.read(command, data=source, pages=_pages_list(pages),
                                  timeout=timeout, keep_unreadable=keep_unreadable, **choices)
    elif isinstance(source, (str, os.PathLike)):
        path = os.fsdecode(source)
        encoded = os.fsencode(source)
        if b"\0" in encoded:
            raise ValueError("source: embedded null byte in the path")
        if os_errors:
            _check_readable(path)
        reading = _xpsfilter.read(command, path=encoded, pages=_pages_list(pages),
                                  timeout=timeout, keep_unreadable=keep_unreadable, **choices)
    else:
        raise TypeError("source: a path (str or os.PathLike) or the document's bytes, not %s"
                        % type(source).__name__)
    if reading["error"] is not None:
        raise XpsError(reading["error"], path)
    if reading["no_page_selected"]:
        raise IndexError("pages %s: the document has %d pages" % (_pages_list(pages),
                                                                   reading["sections"]))
    reading["path"] = path
    if path is not None:
        reading["notes"] = ["%s: %s" % (path, note) for note in reading["notes"]]
    if warn:
        _warn(reading, 4)
    return reading


def _warn(reading: Dict[str, Any], stacklevel: int) -> None:
    # warnings.catch_warnings is not for threads, so the notes are kept apart from the warnings.
    for note in reading["notes"]:
        warnings.warn(note, XpsWarning, stacklevel=stacklevel)


def text(source: Source, *, pages: Pages = None, runs: bool = False, layout: bool = False,
         timeout: Optional[float] = None, keep_unreadable: bool = False, ocr: bool = False,
         ocr_lang: str = "eng") -> str:
    """The text of the document, exactly as ``xpsfilter text`` prints it.

    Runs are joined by where they stand on the page (words, spaces, tabs for wide gaps, lines),
    and a form feed ends each page. With ``runs=True``, a line per glyph run instead
    (``xpsfilter text --runs``); with ``layout=True``, the lines in reading order, blocks top
    to bottom and side by side (``xpsfilter text --layout``).

    source: a path (``str`` or ``os.PathLike``) or the document's bytes.
    pages: only these pages, numbered from 1 across the whole sequence: a number, a list as the
        command's --pages takes it ("3-5,8", "10-"), or an iterable of numbers; every function
        that reads pages takes it.
    timeout: seconds after which the reading is stopped, as the command's --timeout stops it
        (XpsError "stopped after N s"); every reading function takes it.
    keep_unreadable: keep the runs whose characters are a font's own codes, not text (a symbol
        font without a Unicode map or glyph names), which are left out, as --keep-unreadable
        keeps them; lines() takes it too.
    ocr: the pages whose text is drawn as shapes, or whose runs can't be read, are drawn and
        their text recognised (Tesseract) in the language ``ocr_lang`` ("eng", "deu+fra"), as
        ``xpsfilter text --ocr`` recognises it; why it could not be is a warning.

    Raises OSError when the path can't be read, XpsError (a ValueError) with the command's
    reason when the document can't be, IndexError when it has none of the pages asked for;
    warns (XpsWarning) of pages that could not be read.
    """
    if runs and layout:
        raise ValueError("runs and layout are two ways of writing the text: choose one")
    if ocr and (runs or layout):
        raise ValueError("ocr goes with the text as it stands, not with runs or layout")
    command = "runs" if runs else "layout_text" if layout else "text"
    output: str = _read(command, source, pages, timeout=timeout,
                        keep_unreadable=keep_unreadable,
                        ocr=ocr_lang if ocr else None)["output"]
    return output


def info(source: Source, *, pages: Pages = None,
         timeout: Optional[float] = None) -> Dict[str, Any]:
    """The summary ``xpsfilter info`` prints, as Python objects: ``documents``, ``pages``
    (each with ``document``, ``page``, ``index``, ``width``, ``height``, ``glyph_runs``,
    ``paths``, ``links``, ``markup_ended_early``, ``dropped``, ``text_drawn_as_shapes``),
    ``fonts``, ``properties``, ``glyph_runs``, ``paths``, ``failed_pages`` and ``outlines``;
    ``file`` is the path, or None for a document given as bytes. With ``pages``, of those
    pages only.

    Raises as text() does; warns (XpsWarning) of damaged pages, which the summary also marks.
    """
    reading = _read("info", source, pages, timeout=timeout)
    summary: Dict[str, Any] = json.loads(reading["output"])
    summary["file"] = reading["path"]
    return summary


def lines(source: Source, *, pages: Pages = None, timeout: Optional[float] = None,
          keep_unreadable: bool = False) -> Iterator[Dict[str, Any]]:
    """The lines of each page in reading order (blocks top to bottom and side by side, the lines
    of a block top to bottom), as ``xpsfilter text --layout --json`` prints them: each a dict
    with ``file`` (the path, or None for bytes), ``document`` (from 1), ``page`` (from 1 within
    its document), ``index`` (from 1 across the sequence), the line's box ``x``, ``y``,
    ``width``, ``height`` in page units (96 an inch), its font ``size``, its ``text``, and
    ``links`` when links cover the line; the numbers as the JSON gives them.

    The document is read when lines() is called, so that its errors and warnings come then;
    each dict is made as it is iterated.
    """
    layout: Iterator[Dict[str, Any]] = _read("lines", source, pages, timeout=timeout,
                                             keep_unreadable=keep_unreadable)["lines"]
    return layout


class TableCell(TypedDict):
    """A cell of a table element: its text, its column (from 0) and how many rows and columns
    it spans."""
    text: str
    column: int
    row_span: int
    column_span: int


class _ElementRequired(TypedDict):
    type: str
    text: str
    file: Optional[str]
    document: int
    page: int
    index: int
    bbox: List[float]
    source: str
    links: List[str]


class Element(_ElementRequired, total=False):
    """One element of a page, as ``xpsfilter elements`` prints it: ``type`` ("title",
    "heading", "paragraph", "list_item", "table", "figure", "caption", "header", "footer",
    "page_number"), ``level`` (headings, from 1), ``text``, ``file`` (the path, or None for
    bytes), ``document``, ``page``, ``index`` (numbered as lines() numbers them), ``bbox`` (x,
    y, width, height in page units), ``source`` ("story" or "layout"), ``rows`` (tables: rows
    of cells) and ``links`` (their URIs)."""
    level: int
    rows: List[List[TableCell]]


def markdown(source: Source, pages: Pages = None, *, structure: str = "auto",
             keep_furniture: bool = False, timeout: Optional[float] = None,
             keep_unreadable: bool = False) -> str:
    """The document as Markdown, exactly as ``xpsfilter markdown`` prints it: ``#`` headings,
    paragraphs, lists, pipe tables and links, a ``<!-- page N -->`` line before each page.

    structure: where the structure comes from: "story" (the producer's), "layout", or "auto"
        (the story where a page has one, else the layout), as --structure chooses it.
    keep_furniture: keep page headers, footers and page numbers (--keep-furniture).

    Raises as text() does.
    """
    output: str = _read("markdown", source, pages, timeout=timeout,
                        keep_unreadable=keep_unreadable, structure=structure,
                        keep_furniture=keep_furniture)["output"]
    return output


def elements(source: Source, pages: Pages = None, *, structure: str = "auto",
             timeout: Optional[float] = None, keep_unreadable: bool = False) -> List[Element]:
    """The document's typed elements in reading order, as ``xpsfilter elements`` prints them
    (see :class:`Element`); ``structure`` as markdown() takes it.

    Raises as text() does.
    """
    reading = _read("elements", source, pages, timeout=timeout,
                    keep_unreadable=keep_unreadable, structure=structure)
    found: List[Element] = []
    for line in reading["output"].splitlines():
        element: Element = json.loads(line)
        element["file"] = reading["path"]
        found.append(element)
    return found


def _check_page(page: int) -> None:
    if isinstance(page, bool) or not isinstance(page, int):
        raise TypeError("page: a page number from 1, not %r" % (page,))
    if page < 1:
        raise ValueError("page: pages are numbered from 1, not %d" % page)


def _path_of(source: Source) -> Optional[str]:
    return None if isinstance(source, (bytes, bytearray, memoryview)) else os.fsdecode(source)


def png(source: Source, page: int, *, dpi: float = 96,
        timeout: Optional[float] = None) -> bytes:
    """Page `page` (from 1 across the sequence) as a PNG image drawn at `dpi` pixels an inch,
    the file that ``xpsfilter png -r DPI --pages PAGE`` writes for it.

    Raises IndexError when the document has no such page, ValueError for a dpi outside 1 to
    2400, ImportError when the page drawing can't be loaded, and as text() does.
    """
    _check_page(page)
    if isinstance(dpi, bool) or not isinstance(dpi, (int, float)):
        raise TypeError("dpi: a number of pixels an inch, not %r" % (dpi,))
    reading = _read("png", source, page, warn=False, timeout=timeout, dpi=float(dpi))
    drawn: Dict[int, bytes] = dict(reading["png_pages"])
    _warn(reading, 3)
    if page not in drawn:
        raise XpsError("page %d could not be drawn" % page, _path_of(source))
    return drawn[page]


def pdf(source: Source, *, pages: Pages = None, timeout: Optional[float] = None) -> bytes:
    """The document as one PDF, the file that ``xpsfilter pdf`` writes (with ``pages``,
    ``xpsfilter pdf --pages``): its pages at their sizes, vector, the text searchable in the
    embedded fonts, links, bookmarks and properties.

    Raises ImportError when the page drawing can't be loaded, and as text() does.
    """
    reading = _read("pdf", source, pages, warn=False, timeout=timeout)
    _warn(reading, 3)
    document: bytes = reading["pdf"]
    return document


def svg(source: Source, page: int, *, timeout: Optional[float] = None) -> str:
    """Page `page` (from 1 across the sequence) as an SVG document, the file that
    ``xpsfilter svg --pages PAGE`` writes for it (strokes, clips, gradients, images, glyph
    outlines with the text invisible over them; internal links to ``page-N.svg``). For many
    pages of one document, svg_pages() reads it once.

    Raises IndexError when the document has no such page, and as text() does.
    """
    _check_page(page)
    drawn = svg_pages(source, page, timeout=timeout)
    if page not in drawn:
        raise XpsError("page %d could not be read" % page, _path_of(source))
    return drawn[page]


def svg_pages(source: Source, pages: Pages = None, *,
              timeout: Optional[float] = None) -> Dict[int, str]:
    """The document's pages as SVG documents from one reading, by their index from 1 across the
    sequence: the files that ``xpsfilter svg`` writes (with ``pages``, ``xpsfilter svg
    --pages``), in page order. Their internal links lead to ``page-N.svg`` as the command names
    the files.

    Raises as text() does.
    """
    reading = _read("svg", source, pages, warn=False, timeout=timeout)
    drawn: Dict[int, str] = dict(reading["svg_pages"])
    _warn(reading, 3)
    return drawn


def _record_field(format: str) -> str:
    """The field of a batch record that holds what `format` gives."""
    return format if format in ("elements", "pdf") else "text"


def _record(source: Source, format: str = "text") -> Dict[str, Any]:
    """The record of one file for batches: ``path``, ``ok``, ``error`` (the reason, when not
    ok), ``documents``, ``pages``, ``text`` (with `format` "markdown", the Markdown) or, with
    `format` "elements", ``elements`` in its place, or with "pdf", ``pdf`` (the PDF's bytes;
    ``documents`` is None then, ``pages`` the pages drawn), and ``warnings``. Never raises for
    the document's faults."""
    if format not in ("text", "markdown", "elements", "pdf"):
        raise ValueError("format: 'text', 'markdown', 'elements' or 'pdf', not %r" % (format,))
    path = None if isinstance(source, (bytes, bytearray, memoryview)) else os.fsdecode(source)
    field = _record_field(format)
    record: Dict[str, Any] = {"path": path, "ok": False, "error": None, "documents": None,
                              "pages": None, field: None, "warnings": []}
    try:
        reading = _read(format, source, warn=False, os_errors=False)
    except (XpsError, OSError, MemoryError) as error:
        record["error"] = str(error)
        return record
    output = reading["pdf"] if format == "pdf" else reading["output"]
    if format == "elements":
        output = [dict(json.loads(line), file=path) for line in output.splitlines()]
    record.update({"ok": True,
                   "documents": None if format == "pdf" else reading["documents"],
                   "pages": reading["pages_read"] if format == "pdf" else reading["sequence_pages"],
                   field: output, "warnings": reading["notes"]})
    return record
