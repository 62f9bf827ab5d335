#!/usr/bin/env bash
# The Python module against the command. First the cost of a call: xpsfilter.text in a running
# interpreter against `xpsfilter text` (a process each) on the generated 1,000-page document and
# on the sample, medians of RUNS; the module's per-call overhead is its call on the sample less
# the command's reading of it (the command's time on the sample less that of `--version`, its
# start). Then 200 files (copies of a generated 20-page document) in one run each way: 8 threads
# of one interpreter, 8 command processes at a time (a process a file, xargs -P 8), and one
# command with --jobs 8.
#
#   bench/python_module.sh [BUILD_DIR] [RUNS]     (default build/dev, 11 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
build=${1:-build/dev}
bin=$build/bin
runs=${2:-11}
python=/usr/bin/python3
export PYTHONPATH=$PWD/$build/python
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/xpsgen" pages 1000 "$work/big.xps"
mkdir "$work/in"
"$bin/xpsgen" pages 20 "$work/in/0.xps"
for i in $(seq 1 199); do cp "$work/in/0.xps" "$work/in/$i.xps"; done

command_median() {
    for ((r = 0; r < runs; r++)); do milliseconds "$@"; done | median
}
module_median() {  # of `runs` calls of xpsfilter.text(FILE) in one interpreter, in ms
    "$python" - "$1" "$runs" <<'PY'
import statistics, sys, time, xpsfilter
path, runs = sys.argv[1], int(sys.argv[2])
xpsfilter.text(path)
times = []
for _ in range(runs):
    start = time.perf_counter()
    xpsfilter.text(path)
    times.append((time.perf_counter() - start) * 1000)
print("%.2f" % statistics.median(times))
PY
}

printf '%-34s %12s\n' "one call" "ms (median)"
start_ms=$(command_median "$bin/xpsfilter" --version)
big_cmd=$(command_median "$bin/xpsfilter" text "$work/big.xps")
big_mod=$(module_median "$work/big.xps")
small_cmd=$(command_median "$bin/xpsfilter" text samples/sample.xps)
small_mod=$(module_median samples/sample.xps)
import_ms=$(command_median "$python" -c "import xpsfilter")
printf '%-34s %12s\n' "command start (--version)" "$start_ms" \
    "command, 1,000 pages" "$big_cmd" "module call, 1,000 pages" "$big_mod" \
    "command, the sample" "$small_cmd" "module call, the sample" "$small_mod" \
    "python3 -c 'import xpsfilter'" "$import_ms"
awk -v c="$small_cmd" -v s="$start_ms" -v m="$small_mod" -v bc="$big_cmd" -v bm="$big_mod" 'BEGIN {
    printf "module overhead a call: %.2f ms (its call on the sample less the command'"'"'s reading of it)\n", m - (c - s)
    printf "1,000 pages: module %.1f%% of the command'"'"'s time\n", 100 * bm / bc
}'

echo
printf '%-44s %10s %10s\n' "200 files of 20 pages" seconds "files/s"
row() {  # label, milliseconds
    awk -v l="$1" -v ms="$2" 'BEGIN {printf "%-44s %10.3f %10.0f\n", l, ms / 1000, 200000 / ms}'
}
threads_ms=$(milliseconds "$python" -c "
import concurrent.futures, glob, sys, xpsfilter
paths = sorted(glob.glob('$work/in/*.xps'))
with concurrent.futures.ThreadPoolExecutor(8) as pool:
    texts = list(pool.map(xpsfilter.text, paths))
assert len(texts) == 200 and all(texts)")
row "8 threads, one interpreter (with its start)" "$threads_ms"
row "8 command processes, a process a file" \
    "$(milliseconds sh -c "ls '$work'/in/*.xps | xargs -P 8 -n 1 '$bin/xpsfilter' text >/dev/null")"
row "one command, --jobs 8" \
    "$(milliseconds "$bin/xpsfilter" text --quiet --jobs 8 -o "$work/out" "$work/in")"
