#!/usr/bin/env bash
# The host's speed and memory targets, measured side by side in one run: a build, an optional
# baseline build (of an earlier commit) and MuPDF, taking turns (the order rotates each round),
# medians over ROUNDS runs. The machine is shared and noisy: only the ratios of one run mean
# anything.
#
#   1. svg wall time on the corpus files of more than one page: ours, baseline, `mutool draw -F svg`
#   2. text --layout wall time on the same files: ours, baseline, `mutool draw -F txt`
#   3. peak resident memory of svg on the same files (one run each): ours, baseline, mutool;
#      the target is ours/mutool at most 1.5
#   4. the bytes of the SVG pages of the 27-page slide deck: ours, baseline
#   5. text wall time on every corpus file: ours against the baseline (target: not slower)
#   6. graphics-mode memory per Path: peak memory of `info` and `svg` on one page of N small
#      filled Paths, less that of a page of one Path, over N (xpsgen has no such page: it is
#      written here with python3's zipfile)
#
#   bench/host_targets.sh [--markdown] [--paths N] [ROUNDS] BUILD_DIR [BASELINE_BUILD_DIR]
#       ROUNDS defaults to 7, N to 200000; XPSFILTER_CORPUS_DIR overrides ../shared/corpus.
set -euo pipefail

usage() {
    echo "usage: $0 [--markdown] [--paths N] [ROUNDS] BUILD_DIR [BASELINE_BUILD_DIR]" >&2
    exit 2
}

markdown=0 paths=200000 positional=()
while [ $# -gt 0 ]; do
    case $1 in
        --markdown) markdown=1 ;;
        --paths) [ $# -ge 2 ] || usage; paths=$2; shift ;;
        --paths=*) paths=${1#--paths=} ;;
        -h | --help) usage ;;
        -*) echo "unknown option: $1" >&2; usage ;;
        *) positional+=("$1") ;;
    esac
    shift
done
rounds=7
if [ ${#positional[@]} -ge 2 ] && [[ ${positional[0]} =~ ^[0-9]+$ ]]; then
    rounds=${positional[0]}
    positional=("${positional[@]:1}")
fi
if [ ${#positional[@]} -lt 1 ] || [ ${#positional[@]} -gt 2 ]; then usage; fi
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then echo "ROUNDS must be a positive number" >&2; exit 2; fi
if ! [[ $paths =~ ^[1-9][0-9]*$ ]] || [ "$paths" -lt 2 ]; then
    echo "--paths must be a number above 1" >&2
    exit 2
fi

# Paths given relative to the caller's folder stay valid after the cd below.
absolute() { (cd "$1" 2>/dev/null && pwd) || { echo "no such build folder: $1" >&2; exit 1; }; }
build=$(absolute "${positional[0]}")
baseline=
[ ${#positional[@]} -eq 2 ] && baseline=$(absolute "${positional[1]}")
cd "$(dirname "$0")/.."
# shellcheck source=bench/timing.sh
source bench/timing.sh
corpus=$(absolute "${XPSFILTER_CORPUS_DIR:-../shared/corpus}")

declare -A bins=([ours]="$build/bin")
builds=(ours)
[ -n "$baseline" ] && { bins[base]="$baseline/bin"; builds+=(base); }
for who in "${builds[@]}"; do
    [ -x "${bins[$who]}/xpsfilter" ] || { echo "no xpsfilter in ${bins[$who]}" >&2; exit 1; }
done
command -v mutool >/dev/null || { echo "mutool (mupdf-tools) is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time (GNU time) is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------------------------------------
# Commands, runs and numbers.

# The command of KIND (svg, layout, text) by WHO (ours, base, mutool) on FILE into the array
# `cmd`; an svg run writes into a fresh folder of its own.
set_command() {
    local kind=$1 who=$2 file=$3 out="$work/out-$2"
    [ "$kind" = svg ] && { rm -rf "$out"; mkdir -p "$out"; }
    case $kind:$who in
        svg:mutool) cmd=(mutool draw -q -F svg -o "$out/page-%d.svg" "$file") ;;
        svg:*) cmd=("${bins[$who]}/xpsfilter" svg "$file" -o "$out") ;;
        layout:mutool) cmd=(mutool draw -q -F txt -o /dev/null "$file") ;;
        layout:*) cmd=("${bins[$who]}/xpsfilter" text --layout "$file") ;;
        text:*) cmd=("${bins[$who]}/xpsfilter" text "$file") ;;
    esac
}
timed() { local cmd; set_command "$@"; milliseconds "${cmd[@]}"; }
succeeds() { local cmd; set_command "$@"; "${cmd[@]}" >/dev/null 2>&1; }
peak_kib() {  # the peak resident set of a command, in KiB (GNU time's last line)
    /usr/bin/time -o "$work/rss" -f '%M' "$@" >/dev/null 2>&1 ||
        echo "note: exited non-zero while its memory was measured: ${*#"$work"/}" >>"$work/notes"
    tail -1 "$work/rss"
}
peak_of() { local cmd; set_command "$@"; peak_kib "${cmd[@]}"; }
median_of() { printf '%s\n' "$@" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a > 0 && b > 0) printf "%.2f", a / b; else printf "-"}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
geomean() {  # of the numbers on stdin, one a line ("-" skipped)
    awk '$1 + 0 > 0 {s += log($1); n++} END {if (n) printf "%.2f", exp(s / n); else printf "-"}'
}
pages_of() { "${bins[ours]}/xpsfilter" info "$1" 2>/dev/null | grep -o '"page":' | wc -l || true; }
flag() {  # a time as a cell, marked when the command failed on its untimed first run
    if [ "$2" = 1 ]; then touch "$work/failed"; printf '%s!' "$1"; else printf '%s' "$1"; fi
}

# Medians of KIND on FILE by each of WHO..., the runs rotating their order each round, after
# one untimed run of each (which warms the caches and checks the exit status): sets the
# associative arrays `med` and `bad` by WHO.
declare -A med bad
measure() {
    local kind=$1 file=$2 r i who
    shift 2
    local tools=("$@") n=$#
    declare -A runs=()
    for who in "${tools[@]}"; do
        bad[$who]=0
        succeeds "$kind" "$who" "$file" || bad[$who]=1
        runs[$who]=
    done
    for ((r = 0; r < rounds; r++)); do
        for ((i = 0; i < n; i++)); do
            who=${tools[(r + i) % n]}
            runs[$who]+=" $(timed "$kind" "$who" "$file")"
        done
    done
    for who in "${tools[@]}"; do
        # shellcheck disable=SC2086
        med[$who]=$(median_of ${runs[$who]})
    done
}

# ---------------------------------------------------------------------------------------------
# Tables: rows of tab-separated cells, the first a header, written fixed-width or as Markdown.

table() {  # TITLE FILE
    echo
    if [ "$markdown" = 1 ]; then
        echo "### $1"
        echo
        awk -F'\t' '{
            line = "|"; for (i = 1; i <= NF; i++) line = line " " $i " |"; print line
            if (NR == 1) {
                line = "|"; for (i = 1; i <= NF; i++) line = line (i == 1 ? " --- |" : " ---: |")
                print line
            }
        }' "$2"
    else
        echo "$1"
        awk -F'\t' '
            { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) }
              if (NF > cols) cols = NF }
            END {
                for (r = 1; r <= NR; r++) {
                    line = ""
                    for (i = 1; i <= cols; i++)
                        line = line (i == 1 ? sprintf("%-" w[i] "s", cell[r, i]) : sprintf("  %" w[i] "s", cell[r, i]))
                    sub(/ +$/, "", line)
                    print line
                    if (r == 1) { total = 0; for (i = 1; i <= cols; i++) total += w[i] + (i > 1 ? 2 : 0)
                                  s = sprintf("%" total "s", ""); gsub(/ /, "-", s); print s }
                }
            }' "$2"
    fi
}
row() { local IFS=$'\t'; echo "$*"; }

# ---------------------------------------------------------------------------------------------

source_of() {  # the source folder and commit a build folder was made from, when known
    local src
    src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null || true)
    [ -n "$src" ] || { echo "?"; return; }
    echo "source $src, whose HEAD is now $(git -C "$src" rev-parse --short HEAD 2>/dev/null || echo '?')"
}
echo "host targets, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours:     $build ($(source_of "$build"))"
[ -n "$baseline" ] && echo "baseline: $baseline ($(source_of "$baseline"))"
echo "mutool:   $(mutool -v 2>&1 | head -1)"
echo "corpus:   $corpus; $rounds rounds, tools taking turns, medians; times in ms"

files=()
while IFS= read -r f; do files+=("$f"); done < <(
    find "$corpus" \( -name '*.xps' -o -name '*.oxps' \) -not -path '*/invalid/*' | sort)
declare -A pages
multi=()
for f in "${files[@]}"; do
    pages[$f]=$(pages_of "$f")
    [ "${pages[$f]}" -gt 1 ] && multi+=("$f")
done
name() { echo "${1#"$corpus"/}"; }

# 1 and 2: svg and text --layout against mutool.
for kind in svg layout; do
    t="$work/table-$kind"
    if [ -n "$baseline" ]; then
        row file pages ours base mutool mutool/ours base/ours >"$t"
    else
        row file pages ours mutool mutool/ours >"$t"
    fi
    ratios=() base_ratios=()
    for f in "${multi[@]}"; do
        measure "$kind" "$f" ours ${baseline:+base} mutool
        m=$(ratio "${med[mutool]}" "${med[ours]}")
        ratios+=("$m")
        cells=("$(name "$f")" "${pages[$f]}" "$(flag "${med[ours]}" "${bad[ours]}")")
        if [ -n "$baseline" ]; then
            b=$(ratio "${med[base]}" "${med[ours]}")
            base_ratios+=("$b")
            cells+=("$(flag "${med[base]}" "${bad[base]}")" "$(flag "${med[mutool]}" "${bad[mutool]}")" "$m" "$b")
        else
            cells+=("$(flag "${med[mutool]}" "${bad[mutool]}")" "$m")
        fi
        row "${cells[@]}" >>"$t"
    done
    g=$(printf '%s\n' "${ratios[@]}" | geomean)
    if [ -n "$baseline" ]; then
        row "geometric mean" "" "" "" "" "$g" "$(printf '%s\n' "${base_ratios[@]}" | geomean)" >>"$t"
    else
        row "geometric mean" "" "" "" "$g" >>"$t"
    fi
done
table "1. svg wall time (ms), files of more than one page; mutool/ours > 1: ours is faster" "$work/table-svg"
table "2. text --layout wall time (ms) against mutool draw -F txt; mutool/ours > 1: ours is faster" "$work/table-layout"

# 3: peak memory of svg.
t="$work/table-memory"
if [ -n "$baseline" ]; then
    row file pages "ours MiB" "base MiB" "mutool MiB" ours/mutool "target <= 1.5" >"$t"
else
    row file pages "ours MiB" "mutool MiB" ours/mutool "target <= 1.5" >"$t"
fi
ratios=()
for f in "${multi[@]}"; do
    o=$(peak_of svg ours "$f")
    m=$(peak_of svg mutool "$f")
    q=$(ratio "$o" "$m")
    ratios+=("$q")
    verdict=$(awk -v q="$q" 'BEGIN {print (q == "-") ? "-" : (q <= 1.5 ? "met" : "over")}')
    cells=("$(name "$f")" "${pages[$f]}" "$(mib "$o")")
    [ -n "$baseline" ] && cells+=("$(mib "$(peak_of svg base "$f")")")
    row "${cells[@]}" "$(mib "$m")" "$q" "$verdict" >>"$t"
done
if [ -n "$baseline" ]; then
    row "geometric mean" "" "" "" "" "$(printf '%s\n' "${ratios[@]}" | geomean)" "" >>"$t"
else
    row "geometric mean" "" "" "" "$(printf '%s\n' "${ratios[@]}" | geomean)" "" >>"$t"
fi
table "3. svg peak resident memory (one run each)" "$t"

# 4: the slide deck's SVG bytes.
deck="$corpus/files/generated/gs-groff-slide-demo-27p.xps"
t="$work/table-deck"
svg_bytes() {  # the bytes of the SVG pages WHO writes for FILE
    local cmd
    set_command svg "$1" "$2"
    "${cmd[@]}" >/dev/null 2>&1 || echo "note: exited non-zero while its SVG was written: ${cmd[*]}" >>"$work/notes"
    find "$work/out-$1" -name '*.svg' -exec cat {} + | wc -c
}
svg_pages() { find "$work/out-$1" -name '*.svg' | wc -l; }
if [ -f "$deck" ]; then
    if [ -n "$baseline" ]; then
        row build "SVG pages" bytes "KB a page" ours/base >"$t"
    else
        row build "SVG pages" bytes "KB a page" >"$t"
    fi
    ours_bytes=$(svg_bytes ours "$deck")
    n=$(svg_pages ours)
    per_page=$(awk -v b="$ours_bytes" -v n="$n" 'BEGIN {printf (n ? "%.1f" : "-"), n ? b / n / 1000 : 0}')
    if [ -n "$baseline" ]; then
        row ours "$n" "$ours_bytes" "$per_page" "" >>"$t"
        base_bytes=$(svg_bytes base "$deck")
        n=$(svg_pages base)
        per_page=$(awk -v b="$base_bytes" -v n="$n" 'BEGIN {printf (n ? "%.1f" : "-"), n ? b / n / 1000 : 0}')
        row base "$n" "$base_bytes" "$per_page" "$(ratio "$ours_bytes" "$base_bytes")" >>"$t"
    else
        row ours "$n" "$ours_bytes" "$per_page" >>"$t"
    fi
    mutool_bytes=$(svg_bytes mutool "$deck")
    n=$(svg_pages mutool)
    per_page=$(awk -v b="$mutool_bytes" -v n="$n" 'BEGIN {printf (n ? "%.1f" : "-"), n ? b / n / 1000 : 0}')
    if [ -n "$baseline" ]; then
        row "mutool (for reference)" "$n" "$mutool_bytes" "$per_page" "" >>"$t"
    else
        row "mutool (for reference)" "$n" "$mutool_bytes" "$per_page" >>"$t"
    fi
    table "4. SVG bytes of $(name "$deck")" "$t"
else
    echo
    echo "4. $(name "$deck") is not in the corpus: no SVG bytes"
fi

# 5: text on every file.
t="$work/table-text"
if [ -n "$baseline" ]; then
    row file pages ours base base/ours >"$t"
else
    row file pages ours >"$t"
fi
ratios=()
for f in "${files[@]}"; do
    measure text "$f" ours ${baseline:+base}
    if [ -n "$baseline" ]; then
        b=$(ratio "${med[base]}" "${med[ours]}")
        ratios+=("$b")
        row "$(name "$f")" "${pages[$f]}" "$(flag "${med[ours]}" "${bad[ours]}")" \
            "$(flag "${med[base]}" "${bad[base]}")" "$b" >>"$t"
    else
        row "$(name "$f")" "${pages[$f]}" "$(flag "${med[ours]}" "${bad[ours]}")" >>"$t"
    fi
done
if [ -n "$baseline" ]; then
    row "geometric mean" "" "" "" "$(printf '%s\n' "${ratios[@]}" | geomean)" >>"$t"
    table "5. text wall time (ms), every file; base/ours >= 1: unchanged or faster (the target)" "$t"
else
    table "5. text wall time (ms), every file (no baseline given: ours alone)" "$t"
fi

# 6: graphics-mode memory per Path.
dense_page() {  # FILE N: one page of N small filled Paths, a minimal package
    python3 - "$1" "$2" <<'PYTHON'
import sys, zipfile
out, n = sys.argv[1], int(sys.argv[2])
ns = "http://schemas.microsoft.com/xps/2005/06"
parts = {
    "[Content_Types].xml":
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>'
        '<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>'
        '<Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/>'
        '</Types>',
    "_rels/.rels":
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="R0" Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation"'
        ' Target="/FixedDocumentSequence.fdseq"/></Relationships>',
    "FixedDocumentSequence.fdseq":
        f'<FixedDocumentSequence xmlns="{ns}">'
        '<DocumentReference Source="/Documents/1/FixedDocument.fdoc"/></FixedDocumentSequence>',
    "Documents/1/FixedDocument.fdoc":
        f'<FixedDocument xmlns="{ns}"><PageContent Source="/Documents/1/Pages/1.fpage"/></FixedDocument>',
}
# 160 squares of 5 units a row across the 816-unit page, 210 rows down it, then over again.
paths = []
for i in range(n):
    x, y = (i % 160) * 5, (i // 160 % 210) * 5
    paths.append(f'<Path Data="M {x},{y} L {x + 5},{y} {x + 5},{y + 5} Z" Fill="#FF0000"/>\n')
parts["Documents/1/Pages/1.fpage"] = (
    f'<FixedPage xmlns="{ns}" Width="816" Height="1056" xml:lang="en-US">\n'
    + "".join(paths) + "</FixedPage>\n")
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
PYTHON
}
dense_page "$work/paths-1.xps" 1
dense_page "$work/paths-$paths.xps" "$paths"
t="$work/table-paths"
if [ -n "$baseline" ]; then
    row command "ours 1 Path KiB" "ours $paths KiB" "ours B/Path" "base 1 Path KiB" "base $paths KiB" \
        "base B/Path" ours/base >"$t"
else
    row command "ours 1 Path KiB" "ours $paths KiB" "ours B/Path" >"$t"
fi
per_path() { awk -v a="$1" -v b="$2" -v n="$paths" 'BEGIN {printf "%.0f", (b - a) * 1024 / n}'; }
counted=$("${bins[ours]}/xpsfilter" info "$work/paths-$paths.xps" 2>/dev/null |
    grep -o '"paths":[0-9]*' | tail -1 | cut -d: -f2 || true)
for command in info svg; do
    cells=("$command")
    for who in "${builds[@]}"; do
        if [ "$command" = info ]; then
            one=$(peak_kib "${bins[$who]}/xpsfilter" info "$work/paths-1.xps")
            many=$(peak_kib "${bins[$who]}/xpsfilter" info "$work/paths-$paths.xps")
        else
            rm -rf "$work/out-dense" && mkdir "$work/out-dense"
            one=$(peak_kib "${bins[$who]}/xpsfilter" svg "$work/paths-1.xps" -o "$work/out-dense")
            rm -rf "$work/out-dense" && mkdir "$work/out-dense"
            many=$(peak_kib "${bins[$who]}/xpsfilter" svg "$work/paths-$paths.xps" -o "$work/out-dense")
        fi
        cells+=("$one" "$many" "$(per_path "$one" "$many")")
        [ "$who" = ours ] && ours_per=$(per_path "$one" "$many")
        [ "$who" = base ] && cells+=("$(ratio "$ours_per" "$(per_path "$one" "$many")")")
    done
    row "${cells[@]}" >>"$t"
done
table "6. graphics-mode peak memory per Path: one page of $paths filled Paths less one of 1 Path, over $paths (one run each)" "$t"
[ "$counted" = "$paths" ] || echo "note: info counted ${counted:-no} paths on the dense page, not $paths" >>"$work/notes"

if [ -e "$work/failed" ] || [ -s "$work/notes" ]; then
    echo
    [ ! -e "$work/failed" ] || echo "! the command exited non-zero on its untimed first run"
    [ -s "$work/notes" ] && sort -u "$work/notes"
fi
echo
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
