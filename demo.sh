#!/usr/bin/env bash
# Builds the analyser and runs it on a copy of the bundled sample export,
# with the HTML overview and the node pages (--html, which changes no other
# output byte). The copy and the output live outside the source tree
# (default: a fresh directory under $TMPDIR); pass a directory to use that
# one instead.
#
# ./demo.sh --changes [DIR] shows the bundled pair instead: examples/demo
# and examples/demo-later, the same installation 90 days on with changes
# planted by the generator (listed in examples/demo-later/planted.jsonl).
# The later export is analysed as usual and, where the analyser can
# compare two exports (--compare in its --help), compared with the first.
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)
changes=0
if [[ ${1:-} == --changes ]]; then
    changes=1
    shift
fi

cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$src/build" -j"$jobs" --target analyzekelvora >/dev/null
bin="$src/build/src/analyzekelvora"

work="${1:-$(mktemp -d "${TMPDIR:-/tmp}/analyzekelvora-demo.XXXXXX")}"
mkdir -p "$work"

# The planted list, one change a line: area, what, key, field: old -> new.
planted_list() {
    sed -E 's/^\{"area": "([^"]*)", "what": "([^"]*)", "key": "([^"]*)"(, "field": "([^"]*)")?, "old": (.*), "new": (.*)\}$/  \1 \2 \3 \5: \6 -> \7/' "$1" |
        sed -E 's/, "(dropPer30Days|count)": ([-0-9.]+)$/ (\1 \2)/; s/ +:/:/; s/: null -> null$//; s/: null -> /: /; s/ -> null$//; s/"//g'
}

if ((changes)); then
    mkdir -p "$work/before" "$work/after"
    cp "$src"/examples/demo/*.bin "$work/before"/
    cp "$src"/examples/demo-later/*.bin "$work/after"/
    usage=$("$bin" --help)
    if [[ $usage == *--compare* ]]; then
        rc=0
        (cd "$work/after" && "$bin" --html --compare ../before > console.txt) || rc=$?
        ((rc == 0)) || echo "analyzekelvora --compare ended with exit status $rc"
        compared=1
    else
        (cd "$work/after" && "$bin" --html > console.txt)
        compared=0
    fi
    out=$(find "$work/after" -maxdepth 1 -type d -name 'Base_*' | head -n 1)
    echo "First export:    $work/before (examples/demo)"
    echo "Later export:    $work/after (examples/demo-later, 90 days on)"
    echo "Reports written: $out"
    echo
    echo "What the generator planted (examples/demo-later/planted.jsonl):"
    planted_list "$src/examples/demo-later/planted.jsonl"
    echo
    if ((compared)); then
        found=$(ls "$out"/*_changes.json 2>/dev/null | head -n 1 || true)
        echo "What the analyser found: ${found:-(no changes file written)}"
    else
        echo "This analyser cannot compare two exports yet (no --compare in its --help);"
        echo "the list above is what a comparison of the two should find."
    fi
    echo
    echo "Open the later export's overview in a browser:"
    page=$(ls "$out"/*_overview.html)
    echo "  file://$(cd "$(dirname "$page")" && pwd)/$(basename "$page")"
    exit 0
fi

cp "$src"/examples/demo/*.bin "$work"/
(cd "$work" && "$bin" --html > console.txt)

out=$(find "$work" -maxdepth 1 -type d -name 'Base_*' | head -n 1)
echo "Export copy:     $work"
echo "Console output:  $work/console.txt"
echo "Reports written: $out"
ls "$out" | grep -v -E '_r[ow]\.bin$|^nodes$' | sed 's/^/  /'
echo "  and $(ls "$out" | grep -c -E '_r[ow]\.bin$') node image files (<SN>_ro.bin, <SN>_rw.bin)"
echo "  and a page per node in nodes/"
echo
echo "Component tree ($(basename "$out")_analyzekelvoraTree.csv):"
cat "$out"/*_analyzekelvoraTree.csv
echo
echo "Open the overview in a browser (it loads nothing from the network):"
page=$(ls "$out"/*_overview.html)
echo "  file://$(cd "$(dirname "$page")" && pwd)/$(basename "$page")"
echo
echo "The same installation 90 days later, and what changed: ./demo.sh --changes"
