#!/usr/bin/env bash
# xpsfilter against MuPDF on every corpus file (read in place), the tools taking turns: the
# median wall time of each over ROUNDS runs and their ratios. `text` is set against `mutool draw
# -F txt` on every file; `text --layout` against the same and `svg` against `mutool draw -F svg`
# on the files of more than one page. With a baseline build (of an earlier commit) its `text`
# takes its turn too, for before-and-after ratios measured side by side. Small files run in a
# few milliseconds, where starting the process is most of the time.
#
#   bench/corpus_speed.sh [ROUNDS] [BUILD_DIR] [BASELINE_BUILD_DIR]   (11 rounds, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
rounds=${1:-11}
bin=${2:-build/dev}/bin
base_bin=${3:+$3/bin}
corpus=${XPSFILTER_CORPUS_DIR:-../shared/corpus}
command -v mutool >/dev/null || { echo "mutool (mupdf-tools) is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pages() { "$bin/xpsfilter" info "$1" 2>/dev/null | grep -o '"page":' | wc -l; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf (b > 0 ? "%.2f" : "-"), a / b}'; }
median_of() { printf '%s\n' "$@" | median; }

printf '%-48s %5s %8s %8s %7s %8s %7s %8s %8s %7s' file pages text mutool 'm/text' \
    layout 'm/lay' svg 'msvg' 'msvg/svg'
[ -n "$base_bin" ] && printf ' %8s %8s' 'text@base' 'base/text'
echo
find "$corpus" -name '*.xps' -not -path '*/invalid/*' | sort | while read -r f; do
    n=$(pages "$f")
    text=() mutool=() layout=() svg=() mutool_svg=() base=()
    for ((r = 0; r < rounds; r++)); do
        text+=("$(milliseconds "$bin/xpsfilter" text "$f")")
        mutool+=("$(milliseconds mutool draw -q -F txt -o /dev/null "$f")")
        [ -n "$base_bin" ] && base+=("$(milliseconds "$base_bin/xpsfilter" text "$f")")
        if [ "$n" -gt 1 ]; then
            layout+=("$(milliseconds "$bin/xpsfilter" text --layout "$f")")
            rm -rf "$work/svg" && mkdir "$work/svg"
            svg+=("$(milliseconds "$bin/xpsfilter" svg "$f" -o "$work/svg")")
            rm -rf "$work/svg" && mkdir "$work/svg"
            mutool_svg+=("$(milliseconds mutool draw -q -F svg -o "$work/svg/page-%d.svg" "$f")")
        fi
    done
    t=$(median_of "${text[@]}")
    m=$(median_of "${mutool[@]}")
    printf '%-48s %5s %8s %8s %7s' "${f#"$corpus"/}" "$n" "$t" "$m" "$(ratio "$m" "$t")"
    if [ "$n" -gt 1 ]; then
        l=$(median_of "${layout[@]}")
        s=$(median_of "${svg[@]}")
        ms=$(median_of "${mutool_svg[@]}")
        printf ' %8s %8s %7s %8s %8s %7s' "$l" "$m" "$(ratio "$m" "$l")" "$s" "$ms" "$(ratio "$ms" "$s")"
    else
        printf ' %8s %8s %7s %8s %8s %7s' - - - - - -
    fi
    if [ -n "$base_bin" ]; then
        b=$(median_of "${base[@]}")
        printf ' %8s %8s' "$b" "$(ratio "$b" "$t")"
    fi
    echo
done
