#!/bin/sh
# Makes the manual page of the command from its help: help2man for the synopsis and the
# general options, and a section with the help of each command.
set -eu
xpsfilter=$1
out=$2
sections=$(mktemp)
trap 'rm -f "$sections"' EXIT
{
    echo "[COMMANDS]"
    for command in text info svg dump; do
        echo ".SS $command"
        echo ".nf"
        "$xpsfilter" "$command" --help | sed 's/\\/\\e/g; s/-/\\-/g; s/^\./\\\&./'
        echo ".fi"
    done
    echo "[SEE ALSO]"
    echo "The README of xpsfilter, for the library hosts' interface and the record layouts."
} >"$sections"
help2man --no-info --name="the text, pages and properties of XPS documents" \
    --include="$sections" --output="$out" "$xpsfilter"
