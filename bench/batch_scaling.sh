#!/usr/bin/env bash
# Batch throughput of `xpsfilter text --jobs N` over 200 generated files, for N = 1, 2, 4 and
# the number of cores: the median of three runs for each N, the speed-up against one job, and
# the CPU seconds the run took (user + system), which show what the machine charges for running
# N workers at once.
#
#   bench/batch_scaling.sh [BUILD_DIR] [RUNS]     (default build/dev, 3 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
bin=${1:-build/dev}/bin
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
"$bin/xpsgen" pages 20 "$work/in/0.xps"
for i in $(seq 1 199); do cp "$work/in/0.xps" "$work/in/$i.xps"; done
cores=$(nproc)


printf '%6s %10s %12s %10s %12s\n' jobs seconds "pages/s" speed-up "cpu seconds"
one=""
for jobs in 1 2 4 "$cores"; do
    walls=() cpus=()
    for ((r = 0; r < runs; r++)); do
        start=$(date +%s%N)
        read -r user system < <(/usr/bin/time -f '%U %S' \
            "$bin/xpsfilter" text --quiet --jobs "$jobs" -o "$work/out" "$work/in" 2>&1 >/dev/null |
            tail -1)
        end=$(date +%s%N)
        walls+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print (b - a) / 1e9}')")
        cpus+=("$(awk -v u="$user" -v s="$system" 'BEGIN {print u + s}')")
    done
    seconds=$(printf '%s\n' "${walls[@]}" | median)
    cpu=$(printf '%s\n' "${cpus[@]}" | median)
    [ -n "$one" ] || one=$seconds
    printf '%6s %10.3f %12.0f %10.2f %12.2f\n' "$jobs" "$seconds" \
        "$(awk -v s="$seconds" 'BEGIN {print 4000 / s}')" \
        "$(awk -v a="$one" -v b="$seconds" 'BEGIN {print a / b}')" "$cpu"
done
