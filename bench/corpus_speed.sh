#!/usr/bin/env bash
# `xpsfilter text` against `mutool draw -F txt` on every corpus file (read in place), the two
# taking turns: the median wall time of each over ROUNDS runs and their ratio. Small files run
# in a few milliseconds, where starting the process is most of the time.
#
#   bench/corpus_speed.sh [ROUNDS] [BUILD_DIR]     (default 11 rounds, build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
rounds=${1:-11}
bin=${2:-build/dev}/bin
corpus=${XPSFILTER_CORPUS_DIR:-../shared/corpus/files}
command -v mutool >/dev/null || { echo "mutool (mupdf-tools) is not installed" >&2; exit 1; }


printf '%-42s %10s %10s %8s\n' file "text ms" "mutool ms" "mutool/text"
find "$corpus" -name '*.xps' -not -path '*/invalid/*' | sort | while read -r f; do
    text=() mutool=()
    for ((r = 0; r < rounds; r++)); do
        text+=("$(milliseconds "$bin/xpsfilter" text "$f")")
        mutool+=("$(milliseconds mutool draw -q -F txt -o /dev/null "$f")")
    done
    t=$(printf '%s\n' "${text[@]}" | median)
    m=$(printf '%s\n' "${mutool[@]}" | median)
    printf '%-42s %10s %10s %8.2f\n' "${f#"$corpus"/}" "$t" "$m" "$(awk -v a="$m" -v b="$t" 'BEGIN {print a / b}')"
done
