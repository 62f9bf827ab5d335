#!/bin/sh
# The SVG pages against MuPDF's rendering of the same documents, on the corpus (without its one
# long generated bundle): every page's ink must match at least 0.8 and all pages 0.99 on
# average (bench/ink_match.py; at the time of writing the lowest was 0.861, the mean 0.995).
set -u
build=$1
corpus=$2
here=$(dirname "$0")
for tool in python3 mutool rsvg-convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed: skipped"
        exit 77
    fi
done
files=$(ls "$corpus"/*.xps "$corpus"/generated/*.xps "$corpus"/../more/*.xps \
    "$corpus"/../more/oxps/* 2>/dev/null | grep -v 149p)
# shellcheck disable=SC2086
python3 "$here/../../bench/ink_match.py" --build "$build" --fail-below 0.8 \
    --fail-mean-below 0.99 $files >"${TMPDIR:-/tmp}/ink_fidelity.$$" 2>&1
code=$?
tail -3 "${TMPDIR:-/tmp}/ink_fidelity.$$"
[ "$code" = 0 ] || grep '^|' "${TMPDIR:-/tmp}/ink_fidelity.$$"
rm -f "${TMPDIR:-/tmp}/ink_fidelity.$$"
exit $code
