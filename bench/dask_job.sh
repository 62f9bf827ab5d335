#!/usr/bin/env bash
# The Dask job (python3 -m xpsfilter.dask) over 2,000 files, copies of the corpus's files in a
# temporary folder, with 1, 2 and 4 local worker processes, against `xpsfilter text --jobs N`
# over the same folder: files a second, and the job's overhead a file (its time less the
# command's, per file, times the workers: the cost each file adds to a worker). The job's time
# is taken in the client, from the records asked for to the last written, without the start of
# the cluster, which is given apart.
#
#   bench/dask_job.sh [BUILD_DIR] [CORPUS_DIR] [FILES]  (default build/dev, ../shared/corpus, 2000)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
build=${1:-build/dev}
corpus=${2:-../shared/corpus}
files=${3:-2000}
python=/usr/bin/python3
export PYTHONPATH=$PWD/$build/python
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
mapfile -t originals < <(find "$corpus" -type f \( -name '*.xps' -o -name '*.oxps' \) | sort)
for ((i = 0; i < files; i++)); do
    original=${originals[i % ${#originals[@]}]}
    cp "$original" "$work/in/$(printf '%05d' "$i")-$(basename "$original")"
done
echo "$files files, copies of the ${#originals[@]} corpus files ($(du -sh "$work/in" | cut -f1))"

# A script file, not stdin: the workers' processes start by importing the client's main module.
cat >"$work/job.py" <<'PY'
import os, sys, time
from distributed import Client, LocalCluster
from xpsfilter.dask import extract


def main():
    folder, out, workers = sys.argv[1], sys.argv[2], int(sys.argv[3])
    paths = sorted(os.path.join(folder, name) for name in os.listdir(folder))
    began = time.perf_counter()
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.wait_for_workers(workers)
        started = time.perf_counter()
        records = extract(paths, client, out=out)
        ended = time.perf_counter()
    assert len(records) == len(paths)
    print("%.3f %.3f" % (ended - started, started - began))


if __name__ == "__main__":
    main()
PY

printf '%8s %14s %10s %14s %10s %16s %14s\n' workers "job seconds" "files/s" "--jobs N s" \
    "files/s" "overhead/file" "cluster start"
for workers in 1 2 4; do
    read -r job start < <("$python" "$work/job.py" "$work/in" "$work/out-$workers" "$workers")
    command_ms=$(milliseconds "$build/bin/xpsfilter" text --quiet --jobs "$workers" -o "$work/text-$workers/" "$work/in")
    awk -v n="$files" -v w="$workers" -v j="$job" -v c="$command_ms" -v s="$start" 'BEGIN {
        printf "%8d %14.2f %10.0f %14.2f %10.0f %13.2f ms %12.2f s\n", w, j, n / j, c / 1000,
               n * 1000 / c, (j - c / 1000) * 1000 * w / n, s
    }'
done
