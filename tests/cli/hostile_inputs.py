#!/usr/bin/env python3
"""Hostile inputs at scale, made here, each read by `xpsfilter text`, `info`, `svg` and
`extract`: once with room for five times its memory aim (4 times its largest part plus 100 MB),
for its time and peak memory, and once within the aim, where it must end without a crash (no
signal, exit 0 or 1) and a file that runs out of memory must say so; the files after it in a
batch are read. With --aims (release builds) a reading fails at five times an aim: 2 s, and
the memory aim. Inputs that take seconds within one page must stop within 0.5 s of --timeout,
and a file past --memory-limit must fail as out of memory, the next one read.

    tests/cli/hostile_inputs.py XPSFILTER [--aims]            the test
    tests/cli/hostile_inputs.py XPSFILTER --aims --times      the benchmark: the table of
                                                              times and peaks, in Markdown
    tests/cli/hostile_inputs.py XPSFILTER --times --unlimited the same of a sanitizer's build
                                                              (--commands=text,info: those)

The inputs: 200,000 nested canvases, closed and unclosed; a 50 MB attribute; 30,000 distinct
fonts; a Data of 10 million points; a remote dictionary of a million keys; image brushes naming
a missing and a huge image; and the cases of audits: 100,000 canvases between paths, 100,000
nested prefix declarations, a 256 MiB part that is no font named by 40 runs, 100 PageContent
naming one 64 MiB page, one 1 MB page listed 10,000 times in a package whose entries declare
50 GiB, one FixedDocument referenced 10,000 times (of one page, and of 100), one 60 MiB image painted by 200 paths, one
5792 x 5792 TIFF painted by 100, one 256 KB image on a page listed 100 times, a 200 MB
UnicodeString; timed: a page of 3 million paths, three
5792 x 5792 TIFFs of noise.
"""
import json
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

from xps_fixture import package, page_markup

NS = "http://schemas.microsoft.com/xps/2005/06"
KEY_NS = "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key"
MB = 1 << 20
PKG_LEAST_INFLATION_BUDGET = 64 * MB  # the least a package may inflate to, marlpack.h


def path(data="M 0,0 L 1,1", extra=""):
    return '<Path Data="%s" Fill="#000000"%s/>' % (data, extra)


def runs(uri, count):
    return "".join('<Glyphs FontUri="%s" FontRenderingEmSize="12" OriginX="10" OriginY="%d" '
                   'UnicodeString="x"/>' % (uri(i), 20 + i % 900) for i in range(count))


def declare_sizes(source, names, size):
    """Makes the ZIP entries `names` of the package at `source` declare `size` inflated bytes,
    in their local headers and the central directory, whatever they hold."""
    with zipfile.ZipFile(source) as z:
        offsets = [info.header_offset for info in z.infolist() if info.filename in names]
    with open(source, "r+b") as f:
        data = bytearray(f.read())
        for offset in offsets:
            struct.pack_into("<I", data, offset + 22, size)
        directory = struct.unpack_from("<I", data, data.rindex(b"PK\x05\x06") + 16)[0]
        while data[directory:directory + 4] == b"PK\x01\x02":
            name_length, extra, comment = struct.unpack_from("<HHH", data, directory + 28)
            name = bytes(data[directory + 46:directory + 46 + name_length]).decode()
            if name in names:
                struct.pack_into("<I", data, directory + 24, size)
            directory += 46 + name_length + extra + comment
        f.seek(0)
        f.write(data)


def png_image(width, height):
    """An RGBA PNG whose rows repeat one pattern: small stored, `width` * `height` * 4 bytes
    decoded."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    row = b"\x00" + bytes((x * 7) & 255 for x in range(width * 4))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height, 9)) + chunk(b"IEND", b""))


def grey_tiff(width, height, pixels, compression):
    """A grey TIFF of `width` * `height` pixels in one strip: `pixels` as they are
    (compression 1) or deflated (8)."""
    strip = zlib.compress(pixels, 9) if compression == 8 else pixels
    entries = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, compression),
               (262, 3, 1), (273, 4, 8), (277, 3, 1), (278, 4, height), (279, 4, len(strip))]
    directory = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHII", tag, kind, 1, value) for tag, kind, value in entries) + bytes(4)
    return b"II*\x00" + struct.pack("<I", 8 + len(strip)) + strip + directory


def tiff_image(width, height):
    """A black TIFF, small stored."""
    return grey_tiff(width, height, bytes(width * height), 8)


def noise_tiff(width, height):
    """A TIFF of random pixels, stored as they are: slow to convert."""
    return grey_tiff(width, height, os.urandom(width * height), 1)


def image_fills(name, count):
    """`count` Paths filled with the image part `name`."""
    return "".join('<Path Data="M 0,0 L 90,0 90,90 Z"><Path.Fill><ImageBrush ImageSource="%s" '
                   'Viewbox="0,0,1,1" Viewport="0,0,90,90" ViewboxUnits="Absolute" '
                   'ViewportUnits="Absolute"/></Path.Fill></Path>' % name for _ in range(count))


def sequence_of(references):
    """A FixedDocumentSequence naming the first document `references` times."""
    return '<FixedDocumentSequence xmlns="%s">%s</FixedDocumentSequence>' % (
        NS, '<DocumentReference Source="/Documents/1/FixedDocument.fdoc"/>' * references)


def inputs():
    """(name, largest part in bytes, writer(path)[, the commands that read it, when not all])
    for each input."""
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
    # The cases of a review: entries that declare far more than they hold, which lifted the
    # inflation budget when it was reckoned from the declared sizes.
    padding = ["padding/%d.bin" % i for i in range(50)]
    mb_page = page_markup(path() * (MB // 40))

    def padded_page_repeats(p):
        package(p, pages=[mb_page], page_contents=None, parts=dict({
            "Documents/1/FixedDocument.fdoc":
                '<FixedDocument xmlns="%s">%s</FixedDocument>'
                % (NS, '<PageContent Source="Pages/1.fpage"/>' * 10000)},
            **{name: b"x" for name in padding}))
        declare_sizes(p, padding, 1 << 30)
    yield ("one 1 MB page listed 10,000 times, padded", len(mb_page), padded_page_repeats)
    sequence = sequence_of(10000)
    yield ("one FixedDocument referenced 10,000 times", len(sequence),
           lambda p: package(p, page=page_markup(runs(lambda i: "/missing.ttf", 1) + path()),
                             parts={"FixedDocumentSequence.fdseq": sequence}))
    # A million pages listed, whose records the budget bounds: not svg, which would write a
    # page file for each page recorded.
    yield ("one FixedDocument of 100 pages referenced 10,000 times", len(sequence),
           lambda p: package(p, page=page_markup(runs(lambda i: "/missing.ttf", 1) + path()),
                             parts={"FixedDocumentSequence.fdseq": sequence,
                                    "Documents/1/FixedDocument.fdoc":
                                        '<FixedDocument xmlns="%s">%s</FixedDocument>'
                                        % (NS, '<PageContent Source="Pages/1.fpage"/>' * 100)}),
           ("text", "info"))
    photo = png_image(3968, 3968)
    yield ("one 60 MiB image painted by 200 Paths", len(photo),
           lambda p: package(p, page=page_markup(image_fills("/photo.png", 200)),
                             parts={"photo.png": photo}))
    scan = tiff_image(5792, 5792)
    yield ("one 5792 x 5792 TIFF painted by 100 Paths", 5792 * 5792,
           lambda p: package(p, page=page_markup(image_fills("/scan.tif", 100)),
                             parts={"scan.tif": scan}))
    picture = b"\x89PNG\r\n\x1a\n" + os.urandom(MB // 4)
    yield ("one 256 KB image on a page listed 100 times", len(picture),
           lambda p: package(p, pages=[page_markup(image_fills("/picture.png", 1))],
                             page_contents=None, parts={
                                 "Documents/1/FixedDocument.fdoc":
                                     '<FixedDocument xmlns="%s">%s</FixedDocument>'
                                     % (NS, '<PageContent Source="Pages/1.fpage"/>' * 100)},
                             stored={"picture.png": picture}))
    # Visual brushes whose content paints with the brush again, twice over, on 10,000 Paths;
    # and one whose content nests 200,000 canvases deep.
    area = "M 0,0 L 9,0 9,9 0,9 Z"
    visual = ('<VisualBrush x:Key="v" Viewbox="0,0,9,9" Viewport="0,0,9,9" '
              'ViewboxUnits="Absolute" ViewportUnits="Absolute"><VisualBrush.Visual><Canvas>'
              + runs(lambda i: "/missing.ttf", 1) + path(area, ' Fill="{StaticResource v}"') * 2
              + '</Canvas></VisualBrush.Visual></VisualBrush>')
    paintings = ('<Canvas><Canvas.Resources><ResourceDictionary xmlns:x="%s">%s'
                 '</ResourceDictionary></Canvas.Resources>%s</Canvas>'
                 % (KEY_NS, visual.replace(' Fill="#000000"', ""),
                    path(area, ' Fill="{StaticResource v}"').replace(' Fill="#000000"', "", 1)
                    * 10000))
    yield ("a visual brush painting itself twice over, on 10,000 Paths", len(paintings),
           lambda p: package(p, page=page_markup(paintings)))
    nested = ('<Path Data="%s"><Path.Fill><VisualBrush Viewbox="0,0,9,9" Viewport="0,0,9,9" '
              'ViewboxUnits="Absolute" ViewportUnits="Absolute"><VisualBrush.Visual>%s'
              '</VisualBrush.Visual></VisualBrush></Path.Fill></Path>'
              % (area, "<Canvas>" * n + runs(lambda i: "/missing.ttf", 1) + "</Canvas>" * n))
    yield ("a visual of 200,000 nested canvases", len(nested),
           lambda p: package(p, page=page_markup(nested)))
    text = "x" * (200 * MB)
    yield ("a 200 MB UnicodeString", len(text) + 200,
           lambda p: package(p, page=page_markup(
               '<Glyphs FontUri="/missing.ttf" FontRenderingEmSize="12" OriginX="10" '
               'OriginY="20" UnicodeString="%s"/>' % text),
               stored={"padding.bin": os.urandom(4 * MB)}))


def run_limited(args, limit_bytes, timeout):
    """Runs `args` under a limit of address space (none for None): (exit code, or None when it
    ran past `timeout`; seconds; peak resident bytes; stderr)."""
    def limit():
        if limit_bytes is not None:
            resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))
    start = time.monotonic()
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=err, preexec_fn=limit)
        timed_out = False
        while True:  # reaped here, for the child's own resource usage
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > timeout:
                child.kill()
                _, status, usage = os.wait4(child.pid, 0)
                timed_out = True
                break
            time.sleep(0.005)
        child.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.monotonic() - start
        err.seek(0)
        text = err.read().decode(errors="replace")
    peak = usage.ru_maxrss * 1024
    return (None if timed_out else child.returncode), seconds, peak, (
        "timed out" if timed_out else text)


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
    code, _, _, err = run_limited([xpsfilter, "svg", "--jobs", "1", source, small, "-o", pages],
                               limit, 300)
    written = os.path.exists(os.path.join(pages, "small", "page-1.svg"))
    subprocess.run(["rm", "-rf", pages], check=False)
    if code is None or code < 0 or code > 1 or not written:
        return ["%s (svg batch): the document after it was not read (exit %s): %s"
                % (name, code, err.strip()[-300:])]
    return []


# The aims each reading is measured against: its time, and its peak memory from the largest
# part. A reading fails the test only at five times an aim, so that a busy machine does not.
AIM_SECONDS = 2
SLACK = 5


def memory_aim(largest):
    return 4 * largest + 100 * MB


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(root, name))
               for root, _, names in os.walk(folder) for name in names)


def measured(xpsfilter, name, command, source, largest, work, aims, unlimited):
    """Reads the input once under room for five times its memory aim, for its time and peak
    memory, and once under its aim, where a file that runs out of memory must say so; with
    `unlimited` (a sanitizer's build, whose shadow memory fits in no such room), once without
    a limit, for its time and peak alone."""
    failures = []
    out = os.path.join(work, "out")
    args = [xpsfilter, command, source] + (["-o", out] if command in ("svg", "extract") else [])
    code, seconds, peak, err = run_limited(
        args, None if unlimited else SLACK * memory_aim(largest) + 100 * MB, 300)
    written = folder_bytes(out) if os.path.isdir(out) else 0
    subprocess.run(["rm", "-rf", out], check=False)
    row = (name, command, seconds, peak / MB, written / MB, code)
    if aims and (code is None or seconds > SLACK * AIM_SECONDS):
        failures.append("%s (%s): %.1f s, beyond %d times the aim of %d s"
                        % (name, command, seconds, SLACK, AIM_SECONDS))
    if aims and (peak > SLACK * memory_aim(largest) or "out of memory" in err):
        failures.append("%s (%s): %.0f MB at its peak, beyond %d times the aim of %.0f MB"
                        % (name, command, peak / MB, SLACK, memory_aim(largest) / MB))
    # What extract writes is each image and font once; pages are the document's own.
    bound = SLACK * largest + MB if command == "extract" else max(PKG_LEAST_INFLATION_BUDGET,
                                                                  SLACK * largest)
    if written > bound:
        failures.append("%s (%s): %.0f MB written" % (name, command, written / MB))
    if unlimited:
        return row, failures
    code, seconds, _, err = run_limited(args, memory_aim(largest), 300)
    subprocess.run(["rm", "-rf", out], check=False)
    if code is None or code < 0 or code > 1:
        failures.append("%s (%s): %s" % (name, command, err.strip()[-300:] or code))
    if "ends early" in err and "out of memory" not in err and seconds > 0 and \
            name in MARKUP_SOUND:
        failures.append("%s (%s): memory running out told as damage: %s"
                        % (name, command, err.strip()[-300:]))
    if name in BOMBS and command != "extract" and "beyond the" not in err:
        failures.append("%s (%s): refused without naming the budget: %s"
                        % (name, command, err.strip()[-300:]))
    return row, failures


def timed_inputs():
    """(name, command, writer(path)) for each input that takes seconds in one stage of one
    page, which --timeout must stop all the same."""
    yield ("a page of 3 million paths", "text",
           lambda p: package(p, page=page_markup(path() * 3000000),
                             stored={"padding.bin": os.urandom(2 * MB)}))
    yield ("three 5792 x 5792 TIFFs of noise", "svg",
           lambda p: package(p, page=page_markup("".join(
               image_fills("/scan%d.tif" % i, 1) for i in range(3))),
               stored={"scan%d.tif" % i: noise_tiff(5792, 5792) for i in range(3)}))


# The time a reading may run past its --timeout, and the timeout.
TIMEOUT = 0.3
OVERRUN = 0.5


def stops_in_time(xpsfilter, name, command, source, work):
    out = os.path.join(work, "out")
    args = [xpsfilter, command, source, "--timeout", str(TIMEOUT)] + (
        ["-o", out] if command == "svg" else [])
    code, seconds, _, err = run_limited(args, None, 300)
    subprocess.run(["rm", "-rf", out], check=False)
    print("| %s | %s --timeout %s | %.2f | | | %s |" % (name, command, TIMEOUT, seconds, code))
    if code != 1 or "stopped after" not in err:
        return ["%s (%s --timeout %s): not stopped (exit %s): %s"
                % (name, command, TIMEOUT, code, err.strip()[-300:])]
    if seconds > TIMEOUT + SLACK * OVERRUN:
        return ["%s (%s --timeout %s): stopped after %.1f s" % (name, command, TIMEOUT, seconds)]
    return []


def memory_limit_holds(xpsfilter, work):
    """A file that needs more than --memory-limit fails as out of memory, and the file after
    it in the batch is read."""
    big = os.path.join(work, "big.xps")
    small = os.path.join(work, "small.xps")
    package(big, page=page_markup(path() * 1000000), stored={"padding.bin": os.urandom(MB)})
    package(small, page=page_markup(runs(lambda i: "/missing.ttf", 1)))
    out = os.path.join(work, "limited")
    code, _, _, err = run_limited([xpsfilter, "text", "--memory-limit", "100", "-j", "1", big,
                                   small, "-o", out], 8 << 30, 300)
    read = os.path.exists(os.path.join(out, "small.txt"))
    subprocess.run(["rm", "-rf", out, big, small], check=False)
    print("| a page of a million paths, then a small file | text --memory-limit 100 | | | | %s |"
          % code)
    if code != 1 or err.strip() != big + ": out of memory" or not read:
        return ["--memory-limit 100: exit %s, the next file %s: %s"
                % (code, "read" if read else "not read", err.strip()[-300:])]
    return []


def write_inputs(work):
    """Writes each input into `work` and their names and largest parts, and the names and
    commands of the timed inputs, into `work`/inputs.json."""
    listed = []
    for index, (name, largest, write, *commands) in enumerate(inputs()):
        source = os.path.join(work, "input-%d.xps" % index)
        write(source)
        listed.append((name, largest, source, commands[0] if commands else None))
    timed = []
    for index, (name, command, write) in enumerate(timed_inputs()):
        source = os.path.join(work, "timed-%d.xps" % index)
        write(source)
        timed.append((name, command, source))
    with open(os.path.join(work, "inputs.json"), "w") as f:
        json.dump({"measured": listed, "timed": timed}, f)


def main():
    if sys.argv[1] == "--write":
        write_inputs(sys.argv[2])
        return 0
    xpsfilter = sys.argv[1]
    times = "--times" in sys.argv[2:]
    aims = "--aims" in sys.argv[2:]
    unlimited = "--unlimited" in sys.argv[2:]
    commands = next((arg.split("=", 1)[1].split(",") for arg in sys.argv[2:]
                     if arg.startswith("--commands=")), ["text", "info", "svg", "extract"])
    failures = []
    print("| input | command | seconds | peak MB | written MB | exit |")
    print("| --- | --- | --- | --- | --- | --- |")
    with tempfile.TemporaryDirectory() as work:
        # Made by another process: a child's peak memory counts the parent's at the fork, and
        # this one stays small.
        subprocess.run([sys.executable, __file__, "--write", work], check=True)
        with open(os.path.join(work, "inputs.json")) as f:
            listed = json.load(f)
        if not unlimited:
            failures.extend(memory_limit_holds(xpsfilter, work))
        for name, command, source in listed["timed"]:
            failures.extend(stops_in_time(xpsfilter, name, command, source, work))
            os.remove(source)
        for name, largest, source, own_commands in listed["measured"]:
            for command in [c for c in commands if own_commands is None or c in own_commands]:
                row, found = measured(xpsfilter, name, command, source, largest, work, aims,
                                      unlimited)
                failures.extend(found)
                print("| %s | %s | %.2f | %.0f | %.0f | %s |" % row if times else
                      "| %s | %s | | | | %s |" % (row[0], row[1], row[-1]), flush=True)
            if not unlimited and (own_commands is None or "svg" in own_commands):
                failures.extend(
                    batch_goes_on(xpsfilter, source, name, memory_aim(largest), work))
            os.remove(source)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
