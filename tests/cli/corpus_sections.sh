#!/bin/sh
# xpsfilter dump on every corpus file: no crash, exit 0, one section per page (page counts as
# another XPS reader counts them), canvas records where pages have transformed canvases, and
# the file that is not a package refused with one line.
set -u
xpsfilter=$1
corpus=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0

# Each file is dumped once; the checks below read the dumps.
for file in "$corpus"/*.xps "$corpus"/generated/*.xps; do
    name=$(basename "$file")
    "$xpsfilter" dump "$file" >"$out/$name" 2>"$out/$name.err" ||
        { echo "$name: exit $?: $(cat "$out/$name.err")"; failed=1; }
done

while read -r name pages; do
    sections=$(grep -c '"call":"VwStreamSection"' "$out/$name")
    if [ "$sections" != "$pages" ]; then
        echo "$name: $sections sections, expected $pages"
        failed=1
    fi
done <<'LIST'
gs-old-tiger.xps 1
mxdw-acronis-license-images.xps 1
mxdw-basic-scaled-glyphs.xps 1
mxdw-chinese-5p-images.xps 5
mxdw-cmyk-images-no-text.xps 1
mxdw-culture-2p-clipped-glyphs.xps 2
mxdw-tiger.xps 1
mxdw-word-datadescriptor.xps 1
office-excel-table.xps 1
office-excel-zip64.xps 1
office-ppt-3p.xps 3
wpf-docstructure-test.xps 1
wpf-printing-drt-tiny.xps 1
gs-groff-color-transitions.xps 1
gs-groff-slide-demo-27p.xps 27
gs-gs9-color-management-8p.xps 8
gs-man-bundle-149p-r16.xps 149
gs-man-true-1p-nocache.xps 1
gs-man-true-1p.xps 1
gs-shared-mime-info-spec-4p.xps 4
LIST

# Office's root canvas scales by 1.333333333, sent as the fraction 32767/24575.
while read -r name enters; do
    found=$(grep -c '"args":\[782,68\],"words":\[28,0,0,[0-9]*,[0-9]*,1,0,48,0,0,0,0,2147442687,2147442687' "$out/$name")
    if [ "$found" != "$enters" ]; then
        echo "$name: $found canvas enters with the 4/3 scale, expected $enters"
        failed=1
    fi
done <<'LIST'
office-excel-table.xps 1
office-ppt-3p.xps 3
LIST

# Text-only mode gives the same characters as the glyph runs of graphics mode.
for file in "$corpus"/*.xps "$corpus"/generated/*.xps; do
    name=$(basename "$file")
    "$xpsfilter" dump --text-only "$file" 2>/dev/null | grep '"call":"OutChar"' >"$out/$name.text"
    if ! grep '"call":"OutChar"' "$out/$name" | cmp -s - "$out/$name.text"; then
        echo "$name: the text-only characters differ from the graphics-mode runs'"
        failed=1
    fi
done

invalid="$corpus/invalid/wpf-rms-encrypted-ole.xps"
message=$("$xpsfilter" dump "$invalid" 2>&1 >/dev/null)
code=$?
if [ "$code" != 1 ] ||
   [ "$message" != "$invalid: an encrypted or rights-protected XPS (OLE compound file): it cannot be read without its key" ]; then
    echo "invalid file: exit $code, message '$message'"
    failed=1
fi
exit $failed
