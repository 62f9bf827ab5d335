#!/usr/bin/env bash
# `xpsfilter svg` of the corpus files that hold TIFF images, which it embeds as PNG: an older
# build (BASELINE_BUILD_DIR), this build, and `mutool draw -F svg`, the three taking turns.
# Prints the median wall time of each over ROUNDS runs, the SVG bytes of the two builds, and
# the bytes of the PNG data inside their SVG (the images made from TIFF, with any PNG image of
# the document as it is). The machine is shared: only ratios measured in one run mean anything.
#
#   bench/tiff_png.sh [ROUNDS] [BASELINE_BUILD_DIR] [BUILD_DIR]
#                     (default 9 rounds, ../base/build/dev, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
rounds=${1:-9}
base_bin=${2:-../base/build/dev}/bin
bin=${3:-build/dev}/bin
corpus=${XPSFILTER_CORPUS_DIR:-../shared/corpus/files}
command -v mutool >/dev/null || { echo "mutool (mupdf-tools) is not installed" >&2; exit 1; }
command -v unzip >/dev/null || { echo "unzip is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

svg() { rm -rf "${work:?}/$1"; "$2/xpsfilter" svg -q "$3" -o "$work/$1"; }
peer() { rm -rf "$work/peer"; mkdir -p "$work/peer"; mutool draw -q -F svg -o "$work/peer/page-%d.svg" "$1"; }
svg_bytes() { cat "$work/$1"/*.svg | wc -c | tr -d ' '; }
png_bytes() {  # the decoded size of every PNG data URI in the SVG pages of folder $1
    cat "$work/$1"/*.svg | grep -o 'data:image/png;base64,[A-Za-z0-9+/=]*' |
        awk '{ data = substr($0, 23); padding = gsub(/=/, "", data);
               total += int((length(data) + padding) / 4) * 3 - padding } END { print total + 0 }'
}

printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' file pages \
    "before ms" "after ms" "mutool ms" "before/after" "mutool/after" "SVG KB before" \
    "SVG KB after" "SVG after/before" "PNG KB before" "PNG KB after" "PNG after/before"
printf '| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n'
find "$corpus" \( -name '*.xps' -o -name '*.oxps' \) -not -path '*/invalid/*' | sort |
    while read -r f; do
    grep -qiE '\.tiff?$' <(unzip -Z1 "$f" 2>/dev/null) || continue
    a=() b=() m=()
    for ((r = 0; r < rounds; r++)); do
        a+=("$(milliseconds svg before "$base_bin" "$f")")
        b+=("$(milliseconds svg after "$bin" "$f")")
        m+=("$(milliseconds peer "$f")")
    done
    pages=$(find "$work/after" -name '*.svg' | wc -l)
    awk -v f="$(basename "$f")" -v p="$pages" \
        -v ta="$(printf '%s\n' "${a[@]}" | median)" -v tb="$(printf '%s\n' "${b[@]}" | median)" \
        -v tm="$(printf '%s\n' "${m[@]}" | median)" \
        -v sa="$(svg_bytes before)" -v sb="$(svg_bytes after)" \
        -v pa="$(png_bytes before)" -v pb="$(png_bytes after)" 'BEGIN {
        printf "| %s | %d | %.1f | %.1f | %.1f | %.2f | %.2f | %.1f | %.1f | %.3f | %.1f | %.1f | %.3f |\n",
               f, p, ta, tb, tm, ta / tb, tm / tb, sa / 1024, sb / 1024, sb / sa, pa / 1024, pb / 1024,
               (pa > 0 ? pb / pa : 0) }'
done
