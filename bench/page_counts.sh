#!/bin/sh
# Page counts of xpsfilter (the pages `info` lists) against MuPDF's (its countPages, through
# `mutool run`) on every XPS
# and OpenXPS file of the corpus, a row each, and the files where they differ.
#   bench/page_counts.sh [BUILD_DIR] [CORPUS_DIR]
set -u
here=$(dirname "$0")
build=${1:-$here/../build/dev}
corpus=${2:-$here/../../shared/corpus}
echo "| file | xpsfilter | mutool |"
echo "| --- | --- | --- |"
count_js=$(mktemp)
trap 'rm -f "$count_js"' EXIT
echo 'print(new Document(scriptArgs[0]).countPages());' >"$count_js"
find "$corpus" -type f \( -iname '*.xps' -o -iname '*.oxps' \) | sort | while read -r file; do
    ours=$("$build/bin/xpsfilter" info "$file" 2>/dev/null | grep -o '"index":' | wc -l)
    theirs=$(mutool run "$count_js" "$file" 2>/dev/null | tail -1)
    mark=""
    [ "$ours" = "${theirs:-0}" ] || mark=" (differs)"
    echo "| ${file#"$corpus"/} | $ours | ${theirs:--}$mark |"
done
