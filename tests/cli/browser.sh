#!/bin/sh
# The SVG pages of the sample in a browser and in a second renderer: headless Chromium shows a
# page that is not blank, with the sample's text in its DOM; rsvg-convert renders the same SVG.
# A missing viewer skips its check with a message (exit 77, which ctest reports as skipped).
set -u
xpsfilter=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$xpsfilter" svg "$sample" -o "$work/pages" || { echo "svg failed"; exit 1; }
page="$work/pages/page-1.svg"
blank="$work/blank.svg"
echo '<svg xmlns="http://www.w3.org/2000/svg" width="816" height="1056"><rect width="100%" height="100%" fill="#ffffff"/></svg>' >"$blank"
failed=0
skipped=""

size() { wc -c <"$1" | tr -d ' '; }

if command -v rsvg-convert >/dev/null; then
    rsvg-convert -o "$work/page.png" "$page" && rsvg-convert -o "$work/blank.png" "$blank" ||
        { echo "rsvg-convert could not render the page"; failed=1; }
    # A page with text and shapes compresses to far more than a white one.
    [ "$(size "$work/page.png")" -gt $(( 4 * $(size "$work/blank.png") )) ] ||
        { echo "rsvg-convert rendered a blank page"; failed=1; }
else
    skipped="$skipped rsvg-convert"
fi

if command -v chromium >/dev/null; then
    run() { timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=816,1056 "$@" 2>/dev/null; }
    run --dump-dom "file://$page" >"$work/dom.html"
    grep -q "xpsfilter sample" "$work/dom.html" || { echo "the text is not in the browser's DOM"; failed=1; }
    grep -q "drawn at twice the size" "$work/dom.html" || { echo "the canvas text is not in the DOM"; failed=1; }
    run --screenshot="$work/shot.png" "file://$page"
    run --screenshot="$work/blank-shot.png" "file://$blank"
    [ -s "$work/shot.png" ] && [ "$(size "$work/shot.png")" -gt $(( 4 * $(size "$work/blank-shot.png") )) ] ||
        { echo "the browser showed a blank page"; failed=1; }
else
    skipped="$skipped chromium"
fi

[ "$failed" = 0 ] || exit 1
if [ -n "$skipped" ]; then
    echo "SKIPPED: not installed:$skipped (tools/install_deps.sh --tests installs them)"
    exit 77
fi
