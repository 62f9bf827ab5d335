#!/bin/sh
# Outputs that would lose data are refused before anything is read, and writes that fail fail
# the run: an output that is an input, two inputs that would write one output, a file where a
# folder is needed, a full disk behind -o and behind stdout, SVG pages whose folder can't be
# made; a finished output leaves no temporary file beside it.
set -u
xpsfilter=$1
sample=$2
xpsgen=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

mkdir -p "$work/dup1" "$work/dup2" "$work/folder"
cp "$sample" "$work/a.xps"
cp "$sample" "$work/dup1/a.xps"
cp "$sample" "$work/dup2/a.xps"
cp "$sample" "$work/folder/report.xps"
cp "$sample" "$work/folder/report.XPS"
ln -s a.xps "$work/link.xps"
touch "$work/plain.txt"
before=$(cksum <"$work/a.xps")

# Each case: what it runs, the exit code it must give, and a word its error line holds.
check() {
    expected_code=$1 word=$2
    shift 2
    "$xpsfilter" "$@" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" = "$expected_code" ] || fail "$*: exit $code, expected $expected_code"
    grep -q -- "$word" "$work/err" || fail "$*: no '$word' in: $(cat "$work/err")"
}
check 2 "is the input" text "$work/a.xps" -o "$work/a.xps"
check 2 "is the input" info "$work/a.xps" -o "$work/link.xps"
[ "$(cksum <"$work/a.xps")" = "$before" ] || fail "an input was written over"
# Inputs that would write one output fail, each naming the others; the other inputs are read.
check 1 "would be written by $work/dup2/a.xps too$" text "$work/dup1/a.xps" "$work/dup2/a.xps" -o "$work/out-dup"
grep -q "dup2/a.xps: its output $work/out-dup/a.txt would be written by $work/dup1/a.xps too$" "$work/err" ||
    fail "the second of a clash is not named: $(cat "$work/err")"
[ ! -e "$work/out-dup" ] || fail "a run whose only inputs clash made its output folder"
cp "$sample" "$work/folder/other.xps"
check 1 "would be written by $work/folder/report.XPS too (--keep-extension writes each)" text "$work/folder" -o "$work/out-case"
[ -s "$work/out-case/other.txt" ] || fail "an input beside a clash was not read"
"$xpsfilter" text --keep-extension "$work/folder" -o "$work/out-kept" 2>"$work/err" ||
    fail "text --keep-extension: $(cat "$work/err")"
[ -s "$work/out-kept/report.xps.txt" ] && [ -s "$work/out-kept/report.XPS.txt" ] ||
    fail "--keep-extension did not write both: $(ls "$work/out-kept")"
rm "$work/folder/other.xps"
check 1 "would be written by" svg "$work/dup1/a.xps" "$work/dup2/a.xps" -o "$work/svg-dup"
check 2 "need a folder" text "$work/folder" -o "$work/plain.txt"
check 2 "named as a file" text "$work/folder" -o "$work/new.txt"
check 2 "named as a file" info "$work/a.xps" "$work/dup1/a.xps" -o "$work/new.json"
[ ! -e "$work/new.txt" ] && [ ! -e "$work/new.json" ] || fail "a refused run made a folder named as a file"
# Pages whose folder can't be made (even by root) fail the run in one line that names it.
check 1 "^/proc/nope: cannot write: " svg "$work/a.xps" -o /proc/nope/
[ "$(wc -l <"$work/err")" = 1 ] || fail "svg -o /proc/nope/: $(cat "$work/err")"
# Into a folder the user may not write to: run as nobody, when this test runs as root and
# nobody may run the command.
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 &&
    chmod 755 "$work" && chmod 644 "$work/a.xps" && as_nobody "$xpsfilter" --version >/dev/null 2>&1; then
    mkdir -p "$work/read-only" && chmod 555 "$work/read-only"
    as_nobody "$xpsfilter" svg "$work/a.xps" -o "$work/read-only/" 2>"$work/err"
    code=$?
    [ "$code" = 1 ] && grep -q "read-only/page-1.svg: cannot write: Permission denied" "$work/err" ||
        fail "svg into a read-only folder: exit $code: $(cat "$work/err")"
    # A folder of earlier pages that the user made read-only, in a folder they may write to, is
    # not replaced.
    mkdir -p "$work/mine/kept" && echo earlier >"$work/mine/kept/page-1.svg" &&
        chmod 555 "$work/mine/kept" && chown -R nobody "$work/mine"
    as_nobody "$xpsfilter" svg "$work/a.xps" -o "$work/mine/kept" 2>"$work/err"
    code=$?
    [ "$code" = 1 ] && grep -q "kept/page-1.svg: cannot write: Permission denied" "$work/err" &&
        [ "$(cat "$work/mine/kept/page-1.svg")" = earlier ] ||
        fail "svg into a read-only folder of pages: exit $code: $(cat "$work/err")"
    as_nobody "$xpsfilter" text "$work/a.xps" -o "$work/read-only/sub/a.txt" 2>"$work/err"
    code=$?
    [ "$code" = 1 ] && grep -q "read-only/sub/a.txt: cannot write: Permission denied" "$work/err" ||
        fail "text into a folder that may not be made: exit $code: $(cat "$work/err")"
else
    echo "not run as nobody (not root, no setpriv, or nobody may not run $xpsfilter): the read-only folder is not tried"
fi
if [ -w /dev/full ]; then
    check 1 "cannot write" text "$work/a.xps" -o /dev/full
    "$xpsfilter" info "$work/a.xps" >/dev/full 2>"$work/err"
    code=$?
    [ "$code" = 1 ] || fail "info > /dev/full: exit $code, expected 1"
    grep -q "cannot write" "$work/err" || fail "info > /dev/full: $(cat "$work/err")"
fi

# A run whose only input fails makes no folder for its output.
echo "not a package" >"$work/bad.xps"
check 1 "not a ZIP archive" text "$work/bad.xps" -o "$work/never/"
[ ! -e "$work/never" ] || fail "a failed run left the folder it made"

# A good run: the output complete, in place, nothing left beside it; -o a folder for one file.
"$xpsfilter" text "$work/a.xps" -o "$work/new/a.txt" || fail "text -o new/a.txt"
cmp -s "$work/new/a.txt" "$(dirname "$0")/sample.txt" || fail "new/a.txt differs from the sample's text"
[ "$(ls -A "$work/new")" = "a.txt" ] || fail "left beside the output: $(ls -A "$work/new")"
mkdir "$work/into"
"$xpsfilter" text "$work/a.xps" -o "$work/into" || fail "text -o an existing folder"
cmp -s "$work/into/a.txt" "$(dirname "$0")/sample.txt" || fail "into/a.txt differs"
# - reads stdin, and -o - writes stdout.
"$xpsfilter" text - <"$sample" | cmp -s - "$(dirname "$0")/sample.txt" || fail "text - < FILE"
"$xpsfilter" text "$sample" -o - | cmp -s - "$(dirname "$0")/sample.txt" || fail "text FILE -o -"
check 2 "once only" text - - </dev/null
echo "no package" | "$xpsfilter" text - >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -qx -- "-: not a ZIP archive" "$work/err" || fail "text - of no package: $(cat "$work/err")"

# A folder without XPS files is an error, not silence.
mkdir "$work/empty"
check 1 "a folder without .xps files" text "$work/empty"

# svg into a folder that holds the pages of an earlier, longer document: those pages go.
"$xpsfilter" svg "$work/a.xps" -o "$work/pages" || fail "svg -o pages"
count=$(ls "$work/pages" | wc -l)
touch "$work/pages/page-38.svg" "$work/pages/notes.svg"
"$xpsfilter" svg "$work/a.xps" -o "$work/pages" || fail "svg -o pages again"
[ ! -e "$work/pages/page-38.svg" ] || fail "an earlier run's page-38.svg stayed"
[ -e "$work/pages/notes.svg" ] || fail "a file that is no page was removed"
[ "$(ls "$work/pages" | wc -l)" = $((count + 1)) ] || fail "svg pages: $(ls "$work/pages")"

# Page names sort as the pages do: zero-padded to the digits of the count; the pages of a longer
# earlier run are replaced.
"$xpsgen" pages 12 "$work/twelve.xps" || fail "xpsgen pages 12"
"$xpsfilter" svg "$work/twelve.xps" -o "$work/pages" || fail "svg of twelve pages"
[ -e "$work/pages/page-01.svg" ] && [ -e "$work/pages/page-12.svg" ] && [ ! -e "$work/pages/page-1.svg" ] ||
    fail "twelve pages: $(ls "$work/pages")"

# The temporaries that a killed run left beside an output go once the output is written again;
# other files that merely look alike stay.
mkdir "$work/killed"
touch "$work/killed/.a.txt.partial-Ab12Cd" "$work/killed/.a.txt.partial-short" \
    "$work/killed/.b.txt.partial-Ab12Cd"
"$xpsfilter" text -o "$work/killed/a.txt" "$work/a.xps" || fail "text -o killed/a.txt"
[ ! -e "$work/killed/.a.txt.partial-Ab12Cd" ] || fail "a killed run's temporary stayed"
[ -e "$work/killed/.a.txt.partial-short" ] && [ -e "$work/killed/.b.txt.partial-Ab12Cd" ] ||
    fail "files that are no temporaries of a.txt were removed: $(ls -a "$work/killed")"

# A folder that holds only an earlier document's pages is replaced as a whole; nothing is left
# beside it.
"$xpsfilter" svg "$work/twelve.xps" -o "$work/set/" && "$xpsfilter" svg "$work/a.xps" -o "$work/set/" ||
    fail "svg -o set/ twice"
[ "$(ls "$work/set" | tr '\n' ' ')" = "page-1.svg page-2.svg page-3.svg " ] || fail "set/ holds $(ls "$work/set")"
[ "$(ls -A "$work" | grep -c partial)" = 0 ] || fail "left beside set/: $(ls -A "$work")"

# SIGINT in the middle of a batch of workers writing pages leaves no temporary behind, and each
# document's folder holds all its pages or is absent; --skip-up-to-date then reads again only
# the documents whose pages are not all there.
"$xpsgen" pages 300 "$work/many/one.xps" >/dev/null 2>&1 || { mkdir -p "$work/many" &&
    "$xpsgen" pages 300 "$work/many/one.xps"; } || fail "xpsgen pages 300"
for copy in two three four; do cp "$work/many/one.xps" "$work/many/$copy.xps"; done
for delay in 0.1 0.2 0.3 0.15 0.25; do
    rm -rf "$work/interrupted"
    "$xpsfilter" svg -q --jobs 8 -o "$work/interrupted/" "$work/many" 2>/dev/null &
    sleep "$delay"
    kill -INT $! 2>/dev/null
    wait $!
    left=$(find "$work/interrupted" -name '.*partial*' 2>/dev/null | wc -l)
    [ "$left" = 0 ] || fail "SIGINT after $delay s left $left temporaries"
    for pages in "$work"/interrupted/*; do
        [ ! -e "$pages" ] || [ "$(ls "$pages" | wc -l)" = 300 ] ||
            fail "SIGINT after $delay s left $(ls "$pages" | wc -l) pages in $pages"
    done
    "$xpsfilter" svg --skip-up-to-date -o "$work/interrupted/" "$work/many" 2>"$work/err" ||
        fail "svg --skip-up-to-date after SIGINT: $(cat "$work/err")"
    for copy in one two three four; do
        [ "$(ls "$work/interrupted/$copy" | wc -l)" = 300 ] || fail "$copy has $(ls "$work/interrupted/$copy" | wc -l) pages"
    done
done
# A run killed outright leaves its temporary folder, which the next run removes; a folder
# that holds other files than pages is never up to date.
mkdir -p "$work/interrupted/.one.partial-Xy12Zw" && touch "$work/interrupted/.one.partial-Xy12Zw/page-001.svg"
"$xpsfilter" svg -o "$work/interrupted/" "$work/many" || fail "svg after a killed run"
[ ! -e "$work/interrupted/.one.partial-Xy12Zw" ] || fail "a killed run's folder stayed"
touch "$work/interrupted/one/notes.txt"
"$xpsfilter" svg --skip-up-to-date -o "$work/interrupted/" "$work/many" 2>"$work/err"
grep -q "3 of 4 files up to date" "$work/err" || fail "a folder with notes was up to date: $(cat "$work/err")"

# A file name that is no UTF-8 keeps the JSON valid.
bad=$(printf 'bad\377.xps')
cp "$sample" "$work/$bad"
"$xpsfilter" info "$work/$bad" >"$work/bad.json" || fail "info of a name that is no UTF-8"
iconv -f UTF-8 -t UTF-8 "$work/bad.json" >/dev/null 2>&1 || fail "info wrote bytes that are no UTF-8"
exit $failed
