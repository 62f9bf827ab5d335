#!/bin/sh
# The command line as people use it: options parsed as other tools parse them (--jobs=4, --,
# one line and a hint for a wrong argument, help for each command), --pages, --timeout,
# --skip-up-to-date, and inputs that are no regular files (FIFOs, devices, unreadable folders
# and files, symbolic link loops).
set -u
xpsfilter=$1
sample=$2
expected_text=$(dirname "$0")/sample.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

cp "$sample" "$work/a.xps"
cp "$sample" "$work/-dash.xps"

# Each case: the exit code it must give, a text its stderr (or, for exit 0 without one, its
# stdout) must hold, and the arguments.
check() {
    expected_code=$1 word=$2
    shift 2
    (cd "$work" && "$xpsfilter" "$@" >"$work/out" 2>"$work/err")
    code=$?
    [ "$code" = "$expected_code" ] || fail "$*: exit $code, expected $expected_code: $(cat "$work/err")"
    [ -z "$word" ] || grep -q -- "$word" "$work/err" "$work/out" || fail "$*: no '$word' in: $(cat "$work/err")"
}
check 0 "" text --jobs=2 a.xps
check 0 "" text --jobs 2 a.xps
check 0 "" text -j2 a.xps
check 0 "" text -- -dash.xps
check 0 "--layout" text --help
check 0 "--pages" svg --help
check 0 "--extensions" dump --help
check 0 "xpsfilter info report.xps" --help
check 2 "no command given"
check 2 "unknown command frob" frob
check 2 "try 'xpsfilter text --help'" text --frob a.xps
check 2 "try 'xpsfilter info --help'" info --jobs 0 a.xps
check 2 "needs a file or a folder" text
check 2 "needs -o DIR" svg a.xps
check 2 "'0' is no page" text --pages 0 a.xps
check 2 "ends before it begins" text --pages 3-2 a.xps
check 2 "'2-x' is no page" info --pages 2-x a.xps
check 2 "--timeout" text --timeout -1 a.xps
check 2 "'0' is no number of seconds above 0" text --timeout 0 a.xps
check 2 "'' is no page" text --pages '' a.xps
check 2 "--skip-up-to-date needs -o" text --skip-up-to-date a.xps
check 2 "reads one file" dump a.xps a.xps
check 2 "--extensions needs a number" dump --extensions=x a.xps
check 2 "needs -o DIR" extract a.xps
check 2 "once only" extract - - -o x
# A wrong argument gets one line and the hint, not the whole usage.
(cd "$work" && "$xpsfilter" text --frob a.xps 2>"$work/err")
[ "$(wc -l <"$work/err")" = 2 ] || fail "a wrong argument got: $(cat "$work/err")"
(cd "$work" && "$xpsfilter" text -- -dash.xps) | cmp -s - "$expected_text" || fail "text -- -dash.xps"

# --pages: pages numbered across the sequence, as text prints them, a form feed between them
# and none after the last, as for the whole document.
awk 'BEGIN { RS = "\f"; ORS = "" } NR == 1' "$expected_text" >"$work/page-1.expected"
"$xpsfilter" text --pages 1 "$sample" | cmp -s - "$work/page-1.expected" || fail "text --pages 1"
awk 'BEGIN { RS = "\f"; ORS = "\f" } NR >= 2' "$expected_text" >"$work/pages-2-3.expected"
{ "$xpsfilter" text --pages 2-3 "$sample"; printf '\f'; } >"$work/pages-2-3.txt"
cmp -s "$work/pages-2-3.txt" "$work/pages-2-3.expected" || fail "text --pages 2-3"
{ "$xpsfilter" text --pages 2,3 "$sample"; printf '\f'; } | cmp -s - "$work/pages-2-3.expected" ||
    fail "text --pages 2,3"
{ "$xpsfilter" text --pages 2- "$sample"; printf '\f'; } | cmp -s - "$work/pages-2-3.expected" ||
    fail "text --pages 2-"
"$xpsfilter" info --pages 2 "$sample" >"$work/info.json"
grep -q '"pages":\[{"document":1,"page":2,"index":2,' "$work/info.json" || fail "info --pages 2: $(cat "$work/info.json")"
[ "$(grep -o '"index"' "$work/info.json" | wc -l)" = 1 ] || fail "info --pages 2 has other pages"
"$xpsfilter" text --layout --json --pages 3 "$sample" >"$work/layout.jsonl"
[ -s "$work/layout.jsonl" ] && ! grep -qv '"index":3,' "$work/layout.jsonl" || fail "layout --pages 3"
[ "$("$xpsfilter" dump --pages 3 "$sample" | grep -c '"call":"OutPageHeader"')" = 1 ] ||
    fail "dump --pages 3 does not give one page"
"$xpsfilter" svg "$sample" -o "$work/svg" && "$xpsfilter" svg --pages 3 "$sample" -o "$work/svg2" ||
    fail "svg --pages"
[ "$(ls "$work/svg2")" = "page-3.svg" ] || fail "svg --pages 3 wrote: $(ls "$work/svg2")"
cmp -s "$work/svg/page-3.svg" "$work/svg2/page-3.svg" || fail "svg --pages 3 drew another page"
# Some pages into a folder of all of them: the others stay.
"$xpsfilter" svg --pages 2 "$sample" -o "$work/svg" && [ "$(ls "$work/svg" | wc -l)" = 3 ] ||
    fail "svg --pages 2 removed other pages: $(ls "$work/svg")"
check 0 "none of its 3 pages is in --pages" text --pages 9 a.xps
# svg draws glyphs as the embedded font's outlines, the text kept invisible over them;
# --text-as-text draws the text in a system font instead.
"$xpsfilter" svg "$sample" -o "$work/outlines" && "$xpsfilter" svg --text-as-text "$sample" -o "$work/as-text" ||
    fail "svg and svg --text-as-text"
grep -q '<use href="#glyph' "$work/outlines/page-1.svg" && grep -q 'fill-opacity="0"' "$work/outlines/page-1.svg" ||
    fail "svg drew no glyph outlines"
! grep -q '<use href="#glyph' "$work/as-text/page-1.svg" && grep -q '<text ' "$work/as-text/page-1.svg" ||
    fail "svg --text-as-text drew glyph outlines"

# extract: the sample's embedded font, de-obfuscated.
"$xpsfilter" extract "$sample" -o "$work/extracted" || fail "extract"
font=$(ls "$work/extracted"/Resources/*.ttf 2>/dev/null | head -1)
[ -n "$font" ] && [ "$(head -c 4 "$font" | od -An -tx1 | tr -d ' ')" = "00010000" ] ||
    fail "extract wrote no de-obfuscated font: $(ls "$work/extracted")"

# --timeout: a file that takes longer is stopped and counted as failed; the others go on.
check 1 "a.xps: stopped after 1e-06 s" text --timeout 0.000001 a.xps
# ... pages without Glyphs too, which send text-only mode no element break.
"$(dirname "$xpsfilter")/xpsgen" paths 20000 "$work/paths.xps" || fail "xpsgen paths"
check 1 "paths.xps: stopped after 1e-06 s" text --timeout 0.000001 paths.xps
check 0 "" text --timeout 60 a.xps
cmp -s "$work/out" "$expected_text" || fail "text --timeout 60 changed the text"

# --skip-up-to-date: an output newer than its input is not written again.
"$xpsfilter" text -o "$work/texts/" "$work/a.xps" || fail "text -o texts/"
echo "kept" >"$work/texts/a.txt"
touch -d '2000-01-01' "$work/a.xps"
check 0 "1 of 1 files up to date" text --skip-up-to-date -o texts/ a.xps
[ "$(cat "$work/texts/a.txt")" = "kept" ] || fail "--skip-up-to-date wrote an output that was up to date"
touch "$work/a.xps"
touch -d '2000-01-01' "$work/texts/a.txt"
check 0 "" text --skip-up-to-date -o texts/ a.xps
cmp -s "$work/texts/a.txt" "$expected_text" || fail "--skip-up-to-date kept an output older than its input"

# A FIFO is read like stdin; without a writer it is given up, never waited for without end.
mkfifo "$work/pipe.xps"
cat "$sample" >"$work/pipe.xps" &
"$xpsfilter" text "$work/pipe.xps" | cmp -s - "$expected_text" || fail "text of a FIFO"
wait
check 1 "pipe.xps: a FIFO that nothing wrote to" text pipe.xps
check 1 "/dev/null: empty input" text /dev/null

# A symbolic link loop is named as such, given or found in a folder.
mkdir "$work/loops"
ln -s loop.xps "$work/loops/loop.xps"
cp "$sample" "$work/loops/good.xps"
check 1 "loop.xps: a symbolic link loop" text loops/loop.xps
check 1 "loops/loop.xps: a symbolic link loop" text -o loop-texts loops
cmp -s "$work/loop-texts/good.txt" "$expected_text" || fail "the good file beside a loop was not read"

# Unreadable folders and files inside a folder input: one line each, exit 1, the rest read.
# Root reads everything, so as root the case runs as nobody.
as_user=
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null && as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
if [ "$(id -u)" != 0 ] || [ -n "$as_user" ]; then
    mkdir -p "$work/locked/secret"
    cp "$sample" "$work/locked/open.xps"
    cp "$sample" "$work/locked/closed.xps"
    cp "$sample" "$work/locked/secret/hidden.xps"
    chmod 000 "$work/locked/closed.xps" "$work/locked/secret"
    chmod 755 "$work"
    chmod 777 "$work/locked"
    $as_user "$xpsfilter" text -o "$work/locked/texts" "$work/locked" 2>"$work/err"
    code=$?
    chmod 755 "$work/locked/secret"
    [ "$code" = 1 ] || fail "unreadable entries: exit $code"
    grep -qx "$work/locked/closed.xps: can't be opened: permission denied" "$work/err" ||
        fail "unreadable file: $(cat "$work/err")"
    grep -qx "$work/locked/secret: the folder can't be read: permission denied" "$work/err" ||
        fail "unreadable folder: $(cat "$work/err")"
    cmp -s "$work/locked/texts/open.txt" "$expected_text" || fail "the readable file was not read"
else
    echo "as root without setpriv: the unreadable-entry case is skipped"
fi

exit $failed
