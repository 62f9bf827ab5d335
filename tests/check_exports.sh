#!/bin/sh
# Fails unless the library's dynamic symbol table defines exactly the names listed in the file.
set -eu
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
wanted=$(sort "$expected")
if [ "$actual" != "$wanted" ]; then
    echo "exports of $library differ from $expected:"
    printf '%s\n' "$actual" > /tmp/exports.$$
    printf '%s\n' "$wanted" | diff - /tmp/exports.$$ || true
    rm -f /tmp/exports.$$
    exit 1
fi
