#!/bin/sh
# Makes the manual page of the command from its help: help2man for the synopsis and the
# general options, a section with the help of each command, the examples of the help one to a
# line, and the exit status and the environment.
set -eu
xpsfilter=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# help2man reads the help of a program of the command's name; the examples and the lines after
# them go to sections of their own.
cat >"$work/xpsfilter" <<WRAPPER
#!/bin/sh
if [ "\$1" = --help ]; then "$xpsfilter" --help | sed '/^examples:/,\$d'; else exec "$xpsfilter" "\$@"; fi
WRAPPER
chmod +x "$work/xpsfilter"
roff() { sed 's/\\/\\e/g; s/-/\\-/g; s/^\./\\\&./'; }
commands=$("$xpsfilter" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && /^  [a-z]/ { print $1 }')
{
    echo "[COMMANDS]"
    for command in $commands; do
        echo ".SS $command"
        echo ".nf"
        "$xpsfilter" "$command" --help | roff
        echo ".fi"
    done
    echo "[EXAMPLES]"
    echo ".nf"
    "$xpsfilter" --help | sed -n '/^examples:/,/^$/p' | sed '1d; /^$/d; s/^ *//' | roff
    echo ".fi"
    echo "\\&'xpsfilter COMMAND \\-\\-help' tells the options of each command, with examples."
    echo "[EXIT STATUS]"
    echo ".TP"
    echo "0"
    echo "every file was read and every output written."
    echo ".TP"
    echo "1"
    echo "a file could not be read, or an output written (with \\-\\-strict, a file met a damaged"
    echo "page); each such file has a line on stderr, FILE: reason, and the other files are read."
    echo ".TP"
    echo "2"
    echo "a wrong command line, or outputs that would lose data (an output that is an input);"
    echo "nothing is read."
    echo ".TP"
    echo "130, 143"
    echo "the run was interrupted (SIGINT, SIGTERM); the outputs being written are removed."
    echo "[ENVIRONMENT]"
    echo ".TP"
    echo "XPSFILTER_LIBRARY"
    echo "the filter library to load, instead of the libxpsfilter.so installed with the command."
    echo "[SEE ALSO]"
    echo "The README of xpsfilter, for the library hosts' interface and the record layouts."
} >"$work/sections"
help2man --no-info --name="the text, pages and properties of XPS documents" \
    --include="$work/sections" --output="$out" "$work/xpsfilter"
