#!/bin/sh
# The README's omindex recipe on the corpus: Xapian's indexer runs `xpsfilter text` on each
# file, and words that a peer's text of several files holds are found in those files.
set -u
xpsfilter=$1
corpus=$2
if ! command -v omindex >/dev/null || ! command -v quest >/dev/null; then
    echo "omindex or quest is not installed (xapian-omega, xapian-tools): skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

PATH="$(dirname "$xpsfilter"):$PATH"
export PATH
omindex --db "$work/db" --url / \
    --filter=application/vnd.ms-xpsdocument,text/plain,utf-8:'xpsfilter text' \
    --filter=application/oxps,text/plain,utf-8:'xpsfilter text' \
    "$corpus" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
# Only the corpus's one invalid file (an encrypted one) is skipped.
skipped=$(grep 'Skipping' "$work/log" | grep -v '^invalid/')
[ -z "$skipped" ] || fail "omindex could not run the filter: $skipped"

for case in "Dependency|office-excel-table.xps" "Auctiva|mxdw-chinese-5p-images.xps" \
            "Attachment|office-ppt-3p.xps" "cleverbridge|mxdw-acronis-license-images.xps"; do
    word=${case%%|*} file=${case#*|}
    quest -d "$work/db" "$word" | grep -qx "url=/$file" || fail "'$word' is not found in $file"
done
exit $failed
