#!/usr/bin/env bash
# The HTML overview in a real browser: make an export (a committed fixture or
# kelvora-mkexport), analyse it with --html into a separate output directory,
# check that the option changed no other output byte, then open the page in
# headless chromium and check that
#   - no script error or other console message appears,
#   - the page was read, its scripts ran and it was laid out within a second
#     of the start of loading (the best of up to five loads; the max
#     export's page takes about 0.4 s on a 2-core machine). On a machine
#     loaded beyond twice its cores, or with KV_OVERVIEW_TIME=report, the
#     time is reported only, unless KV_OVERVIEW_STRICT=1,
#   - every node of the component tree appears in the drawing and in the
#     health table,
#   - the page's script lays the tree out where the analyser did, and its
#     self-test ("#selftest": fit, fold and unfold, find, sorting) passes,
#   - every node of the tree has its page, which links back; the found
#     node's page opens without errors; the overview stays within 3 MB and
#     the node pages within 20 MB,
# and keep a screenshot.
#
# Exits 77 (the test counts as skipped) when chromium is not installed;
# KV_CHROMIUM names another browser binary.
#
# Usage: overview_browser.sh --case NAME --analyzer BIN --work DIR --shot PNG
#                            (--fixture DIR | --mkexport BIN -- MKEXPORT-ARGS...)
set -euo pipefail

case_name= analyzer= work= shot= fixture= mkexport=
gen_args=()
while [[ $# -gt 0 ]]; do
    case "$1" in
    --case) case_name=$2; shift 2 ;;
    --analyzer) analyzer=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --shot) shot=$2; shift 2 ;;
    --fixture) fixture=$2; shift 2 ;;
    --mkexport) mkexport=$2; shift 2 ;;
    --) shift; gen_args=("$@"); break ;;
    *) echo "overview_browser.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ -n $case_name && -n $analyzer && -n $work && -n $shot ]] \
    || { echo "overview_browser.sh: --case, --analyzer, --work and --shot are required" >&2; exit 2; }

fail() { echo "FAIL [$case_name]: $*" >&2; exit 1; }
source "$(dirname "$0")/browser.sh"

rm -rf "$work"
mkdir -p "$work/export" "$work/plain" "$work/html"
if [[ -n $fixture ]]; then
    cp "$fixture"/*.bin "$work/export"/
else
    "$mkexport" "${gen_args[@]}" "$work/export" > "$work/mkexport.txt" \
        || fail "kelvora-mkexport ${gen_args[*]} failed"
fi

# The same analysis with and without --html: the page is the only difference.
"$analyzer" -o "$work/plain" "$work/export" > "$work/plain.txt" || fail "analysis failed"
"$analyzer" --html -o "$work/html" "$work/export" > "$work/html.txt" || fail "analysis with --html failed"
cmp -s "$work/plain.txt" "$work/html.txt" || fail "--html changed the console output"
ls "$work/export" > "$work/export-files.txt"
[[ $(ls "$work/export" | grep -vc '\.bin$' || true) == 0 ]] || fail "something was written into the export directory"
page=$(ls "$work"/html/Base_*/Base_*_overview.html 2>/dev/null | head -n 1)
[[ -n $page ]] || fail "no overview page written"
diff -r -x '*_overview.html' -x nodes "$work/plain" "$work/html" > "$work/diff.txt" \
    || fail "--html changed other output (see $work/diff.txt)"
# The timeline's numbers add up, lane by lane, to the records of the files.
counts=$(bash "$(dirname "$0")/lane_counts.sh" "$page" "$work/export") || fail "$counts"
tree=$(ls "$work"/html/Base_*/Base_*_analyzekelvoraTree.csv)

kv_find_chromium "chromium is not installed (the page itself was written and checked)"


url=$(kv_page_url "$page")
# On a busy machine other processes can eat the second; the best of five
# loads counts, and every load must be free of console messages.
times=()
best=
for attempt in 1 2 3 4 5; do
    browser --dump-dom "$url" > "$work/dom.html" 2> "$work/browser.txt" \
        || fail "chromium failed (see $work/browser.txt)"
    kv_console_clean "$work/browser.txt"
    ready_ms=$(grep -o 'data-ready-ms="[0-9]*"' "$work/dom.html" | grep -o '[0-9]*' || true)
    [[ -n $ready_ms ]] || fail "the page's script did not run to its end"
    times+=("$ready_ms")
    [[ -z $best ]] || (( ready_ms < best )) && best=$ready_ms
    (( best < 1000 )) && break
done
if (( best >= 1000 )); then
    # The time is the page's own, from the start of its navigation (after the
    # browser started) to the end of its script, layout included. A machine
    # with far more runnable processes than cores stretches it many times
    # over; there it is reported, not judged, unless KV_OVERVIEW_STRICT=1.
    read -r load _ < /proc/loadavg || load=0
    cores=$(nproc 2> /dev/null || echo 1)
    if [[ ${KV_OVERVIEW_STRICT:-0} != 1 && ${KV_OVERVIEW_TIME:-judge} == report ]]; then
        echo "NOTE [$case_name]: the page took ${times[*]} ms to appear; reported, not judged in this build" >&2
    elif [[ ${KV_OVERVIEW_STRICT:-0} != 1 ]] && awk -v l="$load" -v c="$cores" 'BEGIN { exit !(l > 2 * c) }'; then
        echo "WARNING [$case_name]: the page took ${times[*]} ms to appear; not judged at load $load on $cores cores" >&2
    else
        fail "the page took ${times[*]} ms to appear"
    fi
fi

# SNs of the tree's entries, of the drawing's nodes and of the table's rows.
grep -oE '(Radio Router|Radio Probe|Ethernet Probe|Converter|Extender|Drivercabin unit|Undefined type\[-?[0-9]+\]) +[0-9]+' "$tree" \
    | awk '{print $NF}' | sort -u > "$work/tree-sns.txt"
awk '/<svg id="topo"/,/<\/svg>/' "$work/dom.html" | grep -oE '<g class="node [^"]*" data-sn="[0-9]+"' \
    | grep -oE '[0-9]+"$' | tr -d '"' | sort -u > "$work/svg-sns.txt"
awk '/<table class="sortable" id="health-table">/,/<\/table>/' "$work/dom.html" \
    | grep -oE '<tr id="row-[0-9]+" class="[a-z]+" data-sn="[0-9]+"' \
    | grep -oE '[0-9]+"$' | tr -d '"' | sort -u > "$work/table-sns.txt"
[[ -s $work/tree-sns.txt ]] || fail "no node in the tree"
missing=$(comm -23 "$work/tree-sns.txt" "$work/svg-sns.txt")
[[ -z $missing ]] || fail "nodes of the tree missing in the drawing: $missing"
missing=$(comm -23 "$work/tree-sns.txt" "$work/table-sns.txt")
[[ -z $missing ]] || fail "nodes of the tree missing in the health table: $missing"

# Every node of the tree has its page, and every page links back to the
# overview; the pages together stay within 20 MB.
pages=$(dirname "$page")/nodes
overview_name=$(basename "$page")
while read -r sn; do
    node_page=$pages/$(printf '%08d' "$sn").html
    [[ -s $node_page ]] || fail "node $sn has no page"
    grep -qF "href=\"../$overview_name#topology\"" "$node_page" || fail "the page of node $sn does not link back"
done < "$work/tree-sns.txt"
pages_bytes=$(cat "$pages"/*.html | wc -c)
page_bytes=$(wc -c < "$page")
(( pages_bytes <= 20 * 1024 * 1024 )) || fail "node pages take $pages_bytes bytes"
(( page_bytes <= 3 * 1024 * 1024 )) || fail "the overview takes $page_bytes bytes"

# The script lays the tree out where the analyser did.
mismatch=$(grep -o 'data-layout-mismatch="[0-9]*"' "$work/dom.html" | grep -o '[0-9]*' || true)
[[ $mismatch == 0 ]] || fail "the page's script lays out ${mismatch:-?} nodes elsewhere than the analyser"

# The page's own check in a 1400-pixel window: labels at least 10 pixels
# high at "fit", folding and unfolding the router with the most nodes below
# it, finding the deepest node by its SN (shown, marked with its path,
# scrolled into view), the health table sorted both ways with its empty
# cells last; any script error fails it.
browser --window-size=1400,900 --dump-dom "$url#selftest" > "$work/selftest.html" \
    2> "$work/selftest-browser.txt" || fail "chromium failed (see $work/selftest-browser.txt)"
kv_console_clean "$work/selftest-browser.txt" "the page's self-test"
selftest=$(grep -o 'data-selftest="[^"]*"' "$work/selftest.html" | sed 's/^data-selftest="//; s/"$//' || true)
[[ $selftest == ok ]] || fail "the page's self-test: ${selftest:-did not run}"
# The node the self-test found: its page opens without a script error or a
# refused load, and leads back.
found=$(grep -o 'data-found-href="[^"]*"' "$work/selftest.html" | sed 's/^data-found-href="//; s/"$//' || true)
[[ $found == nodes/*.html ]] || fail "the found node links to '${found}', not to its page"
browser --dump-dom "$(kv_page_url "$(dirname "$page")/$found")" > "$work/node.html" \
    2> "$work/node-browser.txt" || fail "chromium failed on $found"
kv_console_clean "$work/node-browser.txt" "the node page $found"
grep -qF "href=\"../$(basename "$page")#topology\"" "$work/node.html" || fail "$found does not lead back"

mkdir -p "$(dirname "$shot")"
browser --window-size=1400,1800 --hide-scrollbars --screenshot="$shot" "$url" \
    > /dev/null 2> "$work/shot.txt" || fail "no screenshot (see $work/shot.txt)"
[[ -s $shot ]] || fail "empty screenshot"
echo "ok [$case_name]: $(wc -l < "$work/tree-sns.txt") nodes, page ready after ${times[*]} ms, $page_bytes bytes, node pages $pages_bytes bytes, screenshot $shot"
