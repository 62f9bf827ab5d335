#!/usr/bin/env bash
# Batch throughput of `xpsfilter text --jobs N` over 200 generated files, for N = 1, 2, 4 and
# the number of cores, with the speed-up against one job.
#
#   bench/batch_scaling.sh [BUILD_DIR]     (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/dev}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
"$bin/xpsgen" pages 20 "$work/in/0.xps"
for i in $(seq 1 199); do cp "$work/in/0.xps" "$work/in/$i.xps"; done
cores=$(nproc)
printf '%6s %10s %12s %10s\n' jobs seconds "pages/s" speed-up
one=""
for jobs in 1 2 4 "$cores"; do
    start=$(date +%s.%N)
    "$bin/xpsfilter" text --quiet --jobs "$jobs" -o "$work/out" "$work/in"
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}')
    [ -n "$one" ] || one=$seconds
    printf '%6s %10s %12.0f %10.2f\n' "$jobs" "$seconds" "$(awk -v s="$seconds" 'BEGIN {print 4000 / s}')" \
        "$(awk -v a="$one" -v b="$seconds" 'BEGIN {print a / b}')"
done
