#!/usr/bin/env bash
# Checks that two builds make the same host calls: `xpsfilter dump` in both modes, and `text`,
# `text --layout`, `info` and `svg`, on every XPS file of the corpus (read in place), the bundled
# sample and generated documents. Used when the code is restructured: the output of a build of
# the commit before must match byte for byte.
#
#   tools/same_dumps.sh [--dumps-only] BASELINE_BUILD_DIR [BUILD_DIR]     (default build/dev)
#
# --dumps-only compares the two dumps alone: the base stream, which a change of the command
# line's output leaves as it is. Prints one line per input that differs and exits 1 when any
# does.
set -euo pipefail
cd "$(dirname "$0")/.."
dumps_only=no
if [ "${1:-}" = --dumps-only ]; then
  dumps_only=yes
  shift
fi
[ $# -ge 1 ] || { echo "usage: tools/same_dumps.sh [--dumps-only] BASELINE_BUILD_DIR [BUILD_DIR]" >&2; exit 2; }
base_bin=$1/bin
bin=${2:-build/dev}/bin
corpus=${XPSFILTER_CORPUS_DIR:-../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/xpsgen" pages 30 "$work/generated-30p.xps"
inputs=(samples/sample.xps "$work/generated-30p.xps")
while IFS= read -r -d '' file; do
  inputs+=("$file")
done < <(find "$corpus" -name '*.xps' -print0 | sort -z)

# The outputs of one build for one input, into folder $3.
outputs() {
  local tool=$1 input=$2 out=$3
  mkdir -p "$out"
  "$tool" dump "$input" >"$out/dump" 2>"$out/dump.err" || true
  "$tool" dump --text-only "$input" >"$out/dump-text-only" 2>"$out/dump-text-only.err" || true
  [ "$dumps_only" = yes ] && return
  "$tool" text "$input" >"$out/text" 2>&1 || true
  "$tool" text --layout --json "$input" >"$out/layout" 2>&1 || true
  "$tool" info "$input" >"$out/info" 2>&1 || true
  "$tool" svg "$input" -o "$out/svg" >/dev/null 2>&1 || true
}

differ=0
for input in "${inputs[@]}"; do
  outputs "$base_bin/xpsfilter" "$input" "$work/base"
  outputs "$bin/xpsfilter" "$input" "$work/new"
  if ! diff -r -q "$work/base" "$work/new" >"$work/diff"; then
    echo "differs: $input"
    sed 's/^/  /' "$work/diff"
    differ=1
  fi
  rm -rf "$work/base" "$work/new"
done
[ "$differ" = 0 ] && echo "the same calls and outputs for all ${#inputs[@]} inputs"
exit "$differ"
