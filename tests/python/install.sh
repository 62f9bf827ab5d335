#!/bin/sh
# The installed module: installed into a temporary prefix, the interpreter imports it from the
# prefix's package folder with no other environment, and it loads the filter of that prefix and
# reads the sample; the same from a copy of the prefix moved elsewhere.
set -u
build=$1
python=$2
package_dir=$3
sample=$4
expected_text=$5
case $package_dir in
    /*) echo "the module is installed at an absolute path: skipped"; exit 77 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
for prefix in prefix moved; do
    if [ $prefix = moved ]; then
        cp -r "$work/prefix" "$work/moved"
        rm -rf "$work/prefix"
    fi
    root="$work/$prefix"
    env -i ${LD_PRELOAD:+LD_PRELOAD="$LD_PRELOAD"} ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
        PYTHONPATH="$root/$package_dir" "$python" -c '
import sys, xpsfilter
print(xpsfilter.library_path)
sys.stdout.write(xpsfilter.text(sys.argv[1]))' "$sample" >"$work/out" 2>"$work/err" ||
        { fail "the module installed in $prefix does not import: $(cat "$work/err")"; continue; }
    [ "$(head -1 "$work/out")" = "$root/lib/libxpsfilter.so" ] ||
        fail "the module in $prefix loads $(head -1 "$work/out"), not its prefix's filter"
    tail -n +2 "$work/out" | cmp -s - "$expected_text" ||
        fail "the module installed in $prefix does not give the sample's text"
done
exit $failed
