#!/usr/bin/env bash
# Times xpsfilter against other XPS readers on large documents, alternating the tools in each
# round, and prints medians, ratios to `xpsfilter text` and to the inflate floor, and peak
# memory. The machine is shared: only ratios measured in one run mean anything.
#
#   bench/compare.sh [ROUNDS] [BUILD_DIR] [BASELINE_BUILD_DIR]     (default 5 rounds, build/dev)
#
# With a baseline build (of an earlier commit), its text, layout and dump runs take their turns
# too, as text@base and so on, for before-and-after ratios measured side by side.
#
# Inputs: a generated 1,000-page document, the largest corpus files (read in place), and a
# path-heavy document that Ghostscript's xpswrite makes from a PDF, when gs is installed. Tools
# that are not installed (mutool: mupdf-tools, xpstopdf: libgxps-utils, gs: ghostscript) are
# left out of the table.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
rounds=${1:-5}
bin=${2:-build/dev}/bin
base_bin=${3:+$3/bin}
corpus=${XPSFILTER_CORPUS_DIR:-../shared/corpus/files}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=("$work/generated-1000p.xps")
"$bin/xpsgen" pages 1000 "${inputs[0]}"
for name in generated/gs-man-bundle-149p-r16.xps generated/gs-gs9-color-management-8p.xps \
            mxdw-chinese-5p-images.xps office-excel-table.xps; do
    [ -f "$corpus/$name" ] && inputs+=("$corpus/$name")
done
if command -v gs >/dev/null; then
    # A path-heavy document: the PDF of a man page, every glyph an outline.
    pdf=$(ls /usr/share/doc/*/*.pdf 2>/dev/null | head -1 || true)
    if [ -n "$pdf" ] && gs -q -dNOPAUSE -dBATCH -dNOCACHE -sDEVICE=xpswrite \
           -sOutputFile="$work/gs-paths.xps" "$pdf" 2>/dev/null; then
        inputs+=("$work/gs-paths.xps")
    fi
fi

# The page parts of each package, listed before the timing, for the inflate floor.
parts_list() { echo "$work/parts-$(basename "$1").txt"; }
for f in "${inputs[@]}"; do
    unzip -Z1 "$f" | grep -i '\.fpage$' >"$(parts_list "$f")" || true
done

declare -A commands
commands[text]='"$bin/xpsfilter" text "$f"'
commands[layout]='"$bin/xpsfilter" text --layout "$f"'
commands[dump]='"$bin/xpsfilter" dump "$f"'
commands[floor]='unzip -p "$f" $(cat "$(parts_list "$f")")'
order=(text layout dump floor)
if [ -n "$base_bin" ]; then
    commands[text@base]='"$base_bin/xpsfilter" text "$f"'
    commands[layout@base]='"$base_bin/xpsfilter" text --layout "$f"'
    commands[dump@base]='"$base_bin/xpsfilter" dump "$f"'
    order+=(text@base layout@base dump@base)
fi
if command -v mutool >/dev/null; then
    commands[mutool]='mutool draw -q -F txt -o /dev/null "$f"'
    order+=(mutool)
fi
if command -v xpstopdf >/dev/null; then
    commands[xpstopdf]='xpstopdf "$f" "$work/out.pdf"'
    order+=(xpstopdf)
fi

# One run: wall seconds (to the millisecond, read around the run, as /usr/bin/time gives only
# hundredths) and peak KiB.
measure() {
    local f=$1 tool=$2 start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/time" bash -c "$(declare -f parts_list); bin='$bin'; base_bin='$base_bin'; work='$work'; f='$f'; ${commands[$tool]}" >/dev/null 2>/dev/null || true
    end=$(date +%s%N)
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", (b - a) / 1e9}') $(tail -1 "$work/time")"
}


printf '%-34s %-9s %9s %9s %9s %10s\n' file tool median "x text" "x floor" "peak KiB"
for f in "${inputs[@]}"; do
    declare -A times=() peaks=()
    for ((r = 0; r < rounds; r++)); do
        for tool in "${order[@]}"; do
            read -r seconds peak < <(measure "$f" "$tool")
            times[$tool]+="$seconds "
            peaks[$tool]=$peak
        done
    done
    text_median=$(tr ' ' '\n' <<<"${times[text]}" | grep . | median)
    floor_median=$(tr ' ' '\n' <<<"${times[floor]}" | grep . | median)
    for tool in "${order[@]}"; do
        m=$(tr ' ' '\n' <<<"${times[$tool]}" | grep . | median)
        printf '%-34s %-9s %8ss %9s %9s %10s\n' "$(basename "$f")" "$tool" "$m" \
            "$(awk -v a="$m" -v b="$text_median" 'BEGIN {printf (b > 0 ? "%.2f" : "-"), a / b}')" \
            "$(awk -v a="$m" -v b="$floor_median" 'BEGIN {printf (b > 0 ? "%.2f" : "-"), a / b}')" \
            "${peaks[$tool]}"
    done
    unset times peaks
done
