#!/bin/sh
# The corpus's files of the features read since the first corpus: OpenXPS (also under a .xps
# name) gives its text, and the files that draw from resource dictionaries give every path an
# outline (a path whose geometry is a key that was not resolved would have none).
set -u
xpsfilter=$1
more=$2
files=$3
if [ ! -d "$more" ]; then
    echo "no $more: skipped"
    exit 77
fi
failed=0
fail() { echo "$*"; failed=1; }

"$xpsfilter" text "$more/oxps/mxdw-openxps-with-xps-extension.xps" 2>&1 | grep -q "supposed to know" ||
    fail "OpenXPS under a .xps name gives not its text"

for file in "$more/oxps/mxdc-17134-staticresource.oxps" "$more/mxdw-shared-resource-dict.xps" \
            "$files/mxdw-chinese-5p-images.xps"; do
    counts=$("$xpsfilter" dump "$file" | awk '
        /"args":\[778,/ { open = 1; outline = 0; paths++ }
        /"args":\[791,/ { outline = 1 }
        /"args":\[779,/ { if (open && !outline) empty++; open = 0 }
        END { print paths + 0, empty + 0 }')
    paths=${counts% *} empty=${counts#* }
    [ "$paths" -gt 100 ] || fail "$file: $paths paths"
    [ "$empty" = 0 ] || fail "$file: $empty of $paths paths without an outline"
done
# extract: the images as stored, and the fonts, under their part names.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$xpsfilter" extract "$files/mxdw-acronis-license-images.xps" -o "$work/out" || fail "extract"
images=$work/out/Documents/1/Resources/Images
[ "$(ls "$images" | grep -c '^[0-9]*\.\(JPG\|PNG\|TIF\)$')" = 8 ] || fail "extract: images $(ls -R "$work/out")"
[ "$(ls "$work/out/Documents/1/Resources/Fonts" | grep -c '\.ttf$')" = 3 ] || fail "extract: fonts $(ls -R "$work/out")"
exit $failed
