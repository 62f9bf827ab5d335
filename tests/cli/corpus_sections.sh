#!/bin/sh
# xpsfilter dump on every corpus file: no crash, exit 0, one section per page (page counts as
# another XPS reader counts them), and the file that is not a package refused with one line.
set -u
xpsfilter=$1
corpus=$2
failed=0
while read -r file pages; do
    sections=$("$xpsfilter" dump "$corpus/$file" 2>/dev/null | grep -c '"call":"VwStreamSection"')
    if [ "$sections" != "$pages" ]; then
        echo "$file: $sections sections, expected $pages"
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
generated/gs-groff-color-transitions.xps 1
generated/gs-groff-slide-demo-27p.xps 27
generated/gs-gs9-color-management-8p.xps 8
generated/gs-man-bundle-149p-r16.xps 149
generated/gs-man-true-1p-nocache.xps 1
generated/gs-man-true-1p.xps 1
generated/gs-shared-mime-info-spec-4p.xps 4
LIST
for file in "$corpus"/*.xps "$corpus"/generated/*.xps; do
    "$xpsfilter" dump "$file" >/dev/null 2>&1 || { echo "$file: exit $?"; failed=1; }
done
invalid="$corpus/invalid/wpf-rms-encrypted-ole.xps"
message=$("$xpsfilter" dump "$invalid" 2>&1 >/dev/null)
code=$?
if [ "$code" != 1 ] || [ "$message" != "$invalid: not a ZIP archive" ]; then
    echo "invalid file: exit $code, message '$message'"
    failed=1
fi
exit $failed
