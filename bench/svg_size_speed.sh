#!/usr/bin/env bash
# `xpsfilter svg` against `mutool draw -F svg` on every corpus file (read in place), the two
# taking turns: the median wall time of each over ROUNDS runs, the SVG bytes a page of each
# (and of `svg --text-as-text`, whose text is drawn in a system font instead of as outlines),
# and the ratios. With BASE_BUILD_DIR, that build's `svg` takes its turn too, and its time and
# the time against it are added. The machine is shared: only ratios measured in one run mean
# anything.
#
#   bench/svg_size_speed.sh [ROUNDS] [BUILD_DIR] [BASE_BUILD_DIR]   (default 5 rounds, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
rounds=${1:-5}
bin=${2:-build/dev}/bin
base=${3:+$3/bin}
corpus=${XPSFILTER_CORPUS_DIR:-../shared/corpus/files}
command -v mutool >/dev/null || { echo "mutool (mupdf-tools) is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bytes() { cat "$1"/* 2>/dev/null | wc -c | tr -d ' '; }
ours() { rm -rf "$work/ours"; "$bin/xpsfilter" svg -q "$1" -o "$work/ours"; }
before() { rm -rf "$work/before"; "$base/xpsfilter" svg -q "$1" -o "$work/before" || true; }
peer() { rm -rf "$work/peer"; mkdir -p "$work/peer"; mutool draw -q -F svg -o "$work/peer/page-%d.svg" "$1"; }

printf '| %s | %s | %s | %s | %s | %s | %s | %s |' file pages "svg ms" "mutool ms" "time mutool/svg" \
    "svg KB/page" "text-as-text KB/page" "mutool KB/page"
[ -z "$base" ] || printf ' %s | %s |' "before ms" "time svg/before"
printf '\n| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |'
[ -z "$base" ] || printf ' ---: | ---: |'
printf '\n'
{ find "$corpus" "$corpus/../more" \( -name '*.xps' -o -name '*.oxps' \) -not -path '*/invalid/*'; } |
    sort -u | while read -r f; do
    a=() b=() c=()
    for ((r = 0; r < rounds; r++)); do
        a+=("$(milliseconds ours "$f")")
        b+=("$(milliseconds peer "$f")")
        [ -z "$base" ] || c+=("$(milliseconds before "$f")")
    done
    pages=$(find "$work/ours" -name '*.svg' | wc -l)
    [ "$pages" -gt 0 ] || continue
    ours_bytes=$(bytes "$work/ours")
    peer_bytes=$(bytes "$work/peer")
    rm -rf "$work/plain"
    "$bin/xpsfilter" svg -q --text-as-text "$f" -o "$work/plain" || true
    plain_bytes=$(bytes "$work/plain")
    t=$(printf '%s\n' "${a[@]}" | median)
    m=$(printf '%s\n' "${b[@]}" | median)
    w=0
    [ -z "$base" ] || w=$(printf '%s\n' "${c[@]}" | median)
    awk -v f="$(basename "$f")" -v p="$pages" -v t="$t" -v m="$m" -v o="$ours_bytes" \
        -v q="$plain_bytes" -v r="$peer_bytes" -v w="$w" -v with_base="${base:+1}" 'BEGIN {
        printf "| %s | %d | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f |", f, p, t, m, m / t,
               o / p / 1024, q / p / 1024, r / p / 1024
        if (with_base) printf " %.1f | %.2f |", w, t / w
        printf "\n" }'
done
