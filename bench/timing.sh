# Timing helpers the benchmark scripts share: `source "$(dirname "$0")/timing.sh"`.

milliseconds() {  # the wall time of a command, in milliseconds
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.1f\n", (b - a) / 1e6}'
}

median() {  # of the numbers on stdin, one a line
    sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'
}
