#!/bin/sh
# The installed command, libraries, headers, pkg-config file, manual page and bash completion:
# installed into a temporary prefix, the command reads the sample with no environment, from
# the prefix and from a copy of it moved elsewhere, and the library hosts' example program is
# compiled with what pkg-config gives and prints the same text. With XPSFILTER_PYTHON (the
# interpreter) and XPSFILTER_PYTHON_PACKAGE_DIR (the package folder in the prefix) set, the
# Python module is imported from the prefix and from the moved copy likewise, and loads the filter
# of its own prefix (XPSFILTER_PYTHON_PRELOAD: what the interpreter preloads, the sanitizers'
# runtime).
set -u
build=$1
sample=$2
expected_text=$3
example=$4
compiler=$5
shift 5
sanitizer_flags="$*"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }

# The build tree's programs and libraries find theirs relative to themselves: no absolute path
# of the build, and no empty entry, which would make the loader search the current folder.
for object in "$build"/bin/* "$build"/python/xpsfilter/*.so; do
    [ -f "$object" ] && [ ! -L "$object" ] && head -c 4 "$object" | grep -q ELF || continue
    runpath=$(readelf -d "$object" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case ":$runpath:" in
        *::*) fail "$object: an empty entry in its run path [$runpath]" ;;
        *:"$build"*) fail "$object: the build's path in its run path [$runpath]" ;;
    esac
done

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
for file in bin/xpsfilter lib/libxpsfilter.so lib/libmarlbase.so lib/libmarlpack.so \
            include/xpsfilter/filter.h include/xpsfilter/host.h include/xpsfilter/graphics.h \
            lib/pkgconfig/xpsfilter.pc share/man/man1/xpsfilter.1 \
            share/bash-completion/completions/xpsfilter libexec/xpsfilter/xpsfilter-jpegxr-to-png \
            libexec/xpsfilter/xpsfilter-drawing.so libexec/xpsfilter/xpsfilter-recognition.so; do
    [ -e "$work/prefix/$file" ] || fail "not installed: $file"
done

# The module of the prefix at $1 gives the sample's text with the filter of that prefix.
check_module() {
    [ -n "${XPSFILTER_PYTHON:-}" ] || return 0
    env -i ${XPSFILTER_PYTHON_PRELOAD:+LD_PRELOAD="$XPSFILTER_PYTHON_PRELOAD"} \
        ASAN_OPTIONS=detect_leaks=0 PYTHONPATH="$1/$XPSFILTER_PYTHON_PACKAGE_DIR" \
        "$XPSFILTER_PYTHON" -c '
import sys, xpsfilter
print(xpsfilter.library_path)
sys.stdout.write(xpsfilter.text(sys.argv[1]))' "$sample" >"$work/module.out" 2>"$work/module.err" ||
        { fail "the module in $1 does not import: $(cat "$work/module.err")"; return; }
    [ "$(head -1 "$work/module.out")" = "$1/lib/libxpsfilter.so" ] ||
        fail "the module in $1 loads $(head -1 "$work/module.out"), not its prefix's filter"
    tail -n +2 "$work/module.out" | cmp -s - "$expected_text" ||
        fail "the module in $1 does not give the sample's text"
}

# The command finds its libraries and the filter from its own folder, wherever the prefix is.
env -i "$work/prefix/bin/xpsfilter" text "$sample" | cmp -s - "$expected_text" ||
    fail "the installed command does not print the sample's text"
check_module "$work/prefix"
cp -r "$work/prefix" "$work/moved"
rm -rf "$work/prefix/lib"
env -i "$work/moved/bin/xpsfilter" text "$sample" | cmp -s - "$expected_text" ||
    fail "a moved prefix's command does not print the sample's text"
check_module "$work/moved"
# The page drawing, a module of its own, is found and loaded from the moved prefix too.
env -i "$work/moved/bin/xpsfilter" png "$sample" -o "$work/pages" 2>"$work/png.err" &&
    [ -s "$work/pages/page-1.png" ] ||
    fail "a moved prefix's command does not draw the sample's pages: $(cat "$work/png.err")"
# Only the commands that draw pages load it (and cairo with it).
env -i LD_DEBUG=files "$work/moved/bin/xpsfilter" text "$sample" 2>&1 >/dev/null |
    grep -E 'xpsfilter-drawing|xpsfilter-recognition|libcairo|libtesseract' &&
    fail "text loads the page drawing"
# and only --ocr loads the text recognition (and Tesseract with it).
env -i LD_DEBUG=files "$work/moved/bin/xpsfilter" png "$sample" -o "$work/pages-0" 2>&1 >/dev/null |
    grep -E 'xpsfilter-recognition|libtesseract' && fail "png loads the text recognition"
# Without it, they fail with the reason, and the others are not touched.
mv "$work/moved/libexec/xpsfilter/xpsfilter-drawing.so" "$work/drawing.so"
env -i "$work/moved/bin/xpsfilter" png "$sample" -o "$work/pages-2" 2>"$work/png.err"
status=$?
[ "$status" = 1 ] && grep -q '^xpsfilter: the page drawing could not be loaded: .*xpsfilter-drawing.so' "$work/png.err" ||
    fail "png without its module: exit $status, $(cat "$work/png.err")"
[ -e "$work/pages-2" ] && fail "png without its module left $work/pages-2"
env -i "$work/moved/bin/xpsfilter" text "$sample" | cmp -s - "$expected_text" ||
    fail "text fails without the page drawing"
mv "$work/drawing.so" "$work/moved/libexec/xpsfilter/xpsfilter-drawing.so"

# The JPEG XR decoder runs on its own, and refuses what is not an image.
env -i "$work/moved/libexec/xpsfilter/xpsfilter-jpegxr-to-png" </dev/null 2>"$work/decoder.err" &&
    fail "the JPEG XR decoder accepts an empty input"
grep -q 'xpsfilter-jpegxr-to-png: ' "$work/decoder.err" || fail "the JPEG XR decoder does not run"

grep -q '^\.TH XPSFILTER' "$work/moved/share/man/man1/xpsfilter.1" || fail "the manual page has no title"
# The manual page and the completion know every command and every option its help tells.
man_page=$work/moved/share/man/man1/xpsfilter.1
for section in '^\.SH "EXIT STATUS"' '^\.SH ENVIRONMENT' '^\.SH EXAMPLES' '^xpsfilter extract report\.xps'; do
    grep -q "$section" "$man_page" || fail "the manual page has no $section"
done
commands=$("$work/moved/bin/xpsfilter" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ { print $1 }')
[ "$(echo $commands)" = "text markdown elements info svg png pdf extract dump" ] || fail "commands: $(echo $commands)"
completion=$work/moved/share/bash-completion/completions/xpsfilter
complete_words() {  # what the completion offers after "xpsfilter $1 $2"
    bash -c ". '$completion' && COMP_WORDS=(xpsfilter $1 '$2'); COMP_CWORD=2; _xpsfilter &&
        printf '%s\n' \"\${COMPREPLY[@]}\"" 2>/dev/null
}
[ "$(bash -c ". '$completion' && COMP_WORDS=(xpsfilter ''); COMP_CWORD=1; _xpsfilter && echo \${COMPREPLY[*]}")" = \
    "text markdown elements info svg png pdf extract dump -h --help --version" ] || fail "the completion does not offer the commands"
for command in $commands; do
    grep -q "^\.SS $command\$" "$man_page" || fail "the manual page has no section for $command"
    offered=$(complete_words "$command" -)
    for option in $("$work/moved/bin/xpsfilter" "$command" --help | grep -oE '^  (-[a-zA-Z],)?--[a-z-]+' | tr ',' ' '); do
        grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" "$man_page" ||
            fail "the manual page lacks $command $option"
        echo "$offered" | grep -qx -- "$option" || fail "the completion lacks $command $option"
    done
done

# A library host built from the installed headers and pkg-config file.
export PKG_CONFIG_PATH="$work/moved/lib/pkgconfig"
flags=$(pkg-config --cflags --libs xpsfilter) || fail "pkg-config does not know xpsfilter"
filter=$(pkg-config --variable=filter xpsfilter)
[ -f "$filter" ] || fail "pkg-config's filter path does not exist: $filter"
# shellcheck disable=SC2086
"$compiler" -std=c11 -Wall -Wextra -Werror $sanitizer_flags "$example" $flags -ldl \
    -o "$work/print_text" || fail "the example does not compile with warnings as errors"
# The README's own lines build and run it, the compiler the build's (with its sanitizers).
readme=$(dirname "$example")/../README.md
sed -n '/^\[`examples\/print_text.c`\]/,$p' "$readme" | sed -n '/^```$/,/^```$/p' |
    sed '1d; /^```$/,$d' >"$work/readme_lines"
[ "$(wc -l <"$work/readme_lines")" = 2 ] || fail "the README's example is not two lines: $(cat "$work/readme_lines")"
mkdir "$work/readme" "$work/readme/examples"
cp "$example" "$work/readme/examples/" && cp "$sample" "$work/readme/report.xps"
(cd "$work/readme" && cc() { "$compiler" $sanitizer_flags "$@"; } && . ./../readme_lines) >"$work/readme_out" 2>"$work/readme_err" ||
    fail "the README's example fails as written: $(cat "$work/readme_err")"
cmp -s "$work/readme_out" "$expected_text" || fail "the README's example does not print the sample's text"

exit $failed
