#!/bin/sh
# The batch host under ThreadSanitizer: `text`, `info` and `svg` with --jobs 8 over the corpus
# (read in place), and the batch tests of ctest. A race, or any other report of the sanitizer,
# fails the run; files that can't be read (the corpus has one) only give their usual lines.
#
#   tools/tsan_batches.sh BUILD_DIR CORPUS_DIR     (BUILD_DIR of the tsan preset)
set -u
build=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
failed=0
for command in text info svg; do
    "$build/bin/xpsfilter" "$command" --jobs 8 -q "$corpus/files" "$corpus/more" \
        -o "$work/$command/" >"$work/$command.out" 2>"$work/$command.err"
    code=$?
    if [ "$code" = 66 ] || grep -q "ThreadSanitizer" "$work/$command.err"; then
        echo "xpsfilter $command --jobs 8 under ThreadSanitizer:"
        cat "$work/$command.err"
        failed=1
    else
        echo "xpsfilter $command --jobs 8: no race ($(find "$work/$command" -type f | wc -l) outputs)"
    fi
done
ctest --test-dir "$build" -R "batch|Batch|outputs_that|command_line" --output-on-failure ||
    failed=1
exit $failed
