#!/bin/sh
# xpsfilter text and info over many files: a damaged file among good ones fails alone (exit 1,
# one error line, the others written), --jobs 4 writes what --jobs 1 writes, the error texts,
# every corpus file read with the invalid one refused by one clear line, and the text of one
# long document written to stdout as it comes, the same as the file that -o writes.
set -u
xpsfilter=$1
sample=$2
corpus=$3
xpsgen=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

# A folder of good files, a damaged one and a file that is not a package.
mkdir -p "$work/in/sub"
cp "$sample" "$work/in/a.xps"
cp "$sample" "$work/in/sub/b.xps"
head -c 3000 "$sample" >"$work/in/damaged.xps"
echo "not a package" >"$work/in/sub/text.xps"
echo "ignored" >"$work/in/notes.txt"

"$xpsfilter" text --quiet -o "$work/out1" --jobs 1 "$work/in" 2>"$work/err1"
code=$?
[ "$code" = 1 ] || fail "batch exit $code, expected 1"
[ "$(wc -l <"$work/err1")" = 2 ] || fail "expected two error lines, got: $(cat "$work/err1")"
grep -qx "$work/in/damaged.xps: truncated ZIP archive: no central directory" "$work/err1" ||
    fail "no line for damaged.xps"
grep -qx "$work/in/sub/text.xps: not a ZIP archive" "$work/err1" || fail "no line for text.xps"
cmp -s "$work/out1/a.txt" "$(dirname "$0")/sample.txt" || fail "a.txt differs from the sample's text"
cmp -s "$work/out1/sub/b.txt" "$(dirname "$0")/sample.txt" || fail "sub/b.txt differs"
[ ! -e "$work/out1/notes.txt" ] || fail "a file that is no .xps was read"

"$xpsfilter" text --quiet -o "$work/out4" --jobs 4 "$work/in" 2>/dev/null
diff -r "$work/out1" "$work/out4" >/dev/null || fail "--jobs 4 wrote other outputs than --jobs 1"

# Every corpus file, in parallel and one by one, to stdout in input order.
"$xpsfilter" text --jobs 4 "$corpus" >"$work/corpus4.txt" 2>"$work/corpus.err"
code=$?
"$xpsfilter" text --jobs 1 "$corpus" >"$work/corpus1.txt" 2>/dev/null
cmp -s "$work/corpus1.txt" "$work/corpus4.txt" || fail "corpus text differs between 1 and 4 jobs"
[ "$code" = 1 ] || fail "corpus exit $code, expected 1 for the invalid file"
[ "$(cat "$work/corpus.err")" = "$corpus/invalid/wpf-rms-encrypted-ole.xps: an encrypted or rights-protected XPS (OLE compound file): it cannot be read without its key" ] ||
    fail "corpus errors: $(cat "$work/corpus.err")"
grep -q "Vielen Dank für Ihre Bestellung" "$work/corpus1.txt" || fail "corpus text lacks a known line"

# What is wrong with a file that is no XPS document, each in its own words.
: >"$work/empty.xps"
# An empty ZIP archive: an end record alone.
{ printf 'PK\005\006'; head -c 18 /dev/zero; } >"$work/zip.xps"
for case in "empty.xps|empty file" \
            "zip.xps|a ZIP archive but not an XPS document: no XPS or OpenXPS fixed-representation relationship, or its part is missing"; do
    name=${case%%|*} reason=${case#*|}
    message=$("$xpsfilter" text "$work/$name" 2>&1 >/dev/null)
    [ "$message" = "$work/$name: $reason" ] || fail "$name: '$message'"
done

# A page part whose compressed bytes are damaged: the page is lost, the others kept, and the
# message names the part.
cp "$sample" "$work/damaged-part.xps"
name_at=$(grep -obUa 'Documents/1/Pages/2.fpage' "$work/damaged-part.xps" | head -1 | cut -d: -f1)
printf 'XXXXXXXXXXXXXXXXXXXX' |
    dd of="$work/damaged-part.xps" bs=1 seek=$((name_at + 25 + 100)) conv=notrunc 2>/dev/null
message=$("$xpsfilter" text "$work/damaged-part.xps" 2>&1 >/dev/null)
case $message in
    "$work/damaged-part.xps: 1 of 3 pages could not be read: damaged part /Documents/1/Pages/2.fpage: "*) ;;
    *) fail "a damaged part is not named: '$message'" ;;
esac

# Text of several files to stdout: a line naming each before its text, as head does; with
# --no-filename a form feed between them.
"$xpsfilter" text "$sample" "$work/in/a.xps" >"$work/two.txt" 2>/dev/null
{ echo "==> $sample <=="; cat "$(dirname "$0")/sample.txt"; echo; echo "==> $work/in/a.xps <==";
  cat "$(dirname "$0")/sample.txt"; } >"$work/two-expected.txt"
cmp -s "$work/two.txt" "$work/two-expected.txt" || fail "text of two files: no head-like names"
"$xpsfilter" text --no-filename "$sample" "$work/in/a.xps" >"$work/two-plain.txt" 2>/dev/null
{ cat "$(dirname "$0")/sample.txt"; printf '\f'; cat "$(dirname "$0")/sample.txt"; } >"$work/two-plain-expected.txt"
cmp -s "$work/two-plain.txt" "$work/two-plain-expected.txt" || fail "text --no-filename of two files"

# OpenXPS is read whatever the file's extension, and folders give their .oxps files too.
oxps="$corpus/../more/oxps/mxdw-openxps-with-xps-extension.xps"
if [ -f "$oxps" ]; then
    "$xpsfilter" text "$oxps" >"$work/oxps.txt" 2>"$work/oxps.err" || fail "OpenXPS: $(cat "$work/oxps.err")"
    [ -s "$work/oxps.txt" ] || fail "OpenXPS gave no text"
    mkdir "$work/oxps-folder"
    cp "$oxps" "$work/oxps-folder/report.OXPS"
    "$xpsfilter" text -o "$work/oxps-texts" "$work/oxps-folder" 2>/dev/null &&
        cmp -s "$work/oxps-texts/report.txt" "$work/oxps.txt" || fail "a folder's .OXPS file was not read"
fi

# Info of several files: one JSON object a line; a missing file named.
"$xpsfilter" info "$sample" "$work/missing.xps" "$sample" >"$work/info.jsonl" 2>"$work/info.err"
[ $? = 1 ] || fail "info with a missing file should exit 1"
[ "$(wc -l <"$work/info.jsonl")" = 2 ] || fail "expected two info lines"
grep -qx "$work/missing.xps: no such file or directory" "$work/info.err" || fail "no missing line"

# One input file and -o: the file itself.
"$xpsfilter" text -o "$work/one.txt" "$sample" && cmp -s "$work/one.txt" "$(dirname "$0")/sample.txt" ||
    fail "text -o FILE"
# A document whose text passes the block that stdout takes at a time (1 MiB): 600 pages.
"$xpsgen" pages 600 "$work/long.xps" || fail "xpsgen pages"
"$xpsfilter" text "$work/long.xps" >"$work/long-stdout.txt" || fail "text of the long document"
"$xpsfilter" text -o "$work/long-file.txt" "$work/long.xps" || fail "text -o of the long document"
[ "$(wc -c <"$work/long-stdout.txt")" -gt 1048576 ] || fail "the long text is under 1 MiB"
cmp -s "$work/long-stdout.txt" "$work/long-file.txt" || fail "streamed text differs from text -o"
[ "$(tr -cd '\f' <"$work/long-stdout.txt" | wc -c)" = 599 ] || fail "expected 599 page breaks"
exit $failed
