#!/usr/bin/env bash
# Peak memory of reading generated documents of 100 and 10,000 pages, in text-only mode (the
# dump, and `xpsfilter text`, which writes one file's text as it comes) and in graphics mode
# (the dump with and without every extension, `text --layout` and `svg`). Both modes release
# each page once it is delivered, so the peak should grow only by the document model and the
# package's directory: at most 512 bytes a page in text-only mode, 2 KiB in graphics mode.
#
#   bench/text_only_memory.sh [BUILD_DIR]     (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/dev}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak_kib() {  # the peak resident set of a command, in KiB
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1
}

for pages in 100 10000; do
    "$bin/xpsgen" pages "$pages" "$work/$pages.xps"
done
printf '%-10s %12s %12s %14s\n' mode "100 pages" "10000 pages" "bytes a page"
row() {  # mode, then the command without its file
    local mode=$1 small large
    shift
    small=$(peak_kib "$@" "$work/100.xps")
    large=$(peak_kib "$@" "$work/10000.xps")
    printf '%-10s %9s KiB %9s KiB %14s\n' "$mode" "$small" "$large" $(( (large - small) * 1024 / 9900 ))
}
row text-only "$bin/xpsfilter" dump --text-only
row text "$bin/xpsfilter" text
row graphics "$bin/xpsfilter" dump
row graphics-7 "$bin/xpsfilter" dump --extensions=7
row layout "$bin/xpsfilter" text --layout
row svg "$bin/xpsfilter" svg -q -o "$work/svg"
