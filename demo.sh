#!/usr/bin/env bash
# Builds the analyser and runs it on a copy of the bundled sample export,
# with the HTML overview and the node pages (--html, which changes no other
# output byte). The copy and the output live outside the source tree
# (default: a fresh directory under $TMPDIR); pass a directory to use that
# one instead.
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$src/build" -j"$jobs" --target analyzekelvora >/dev/null

work="${1:-$(mktemp -d "${TMPDIR:-/tmp}/analyzekelvora-demo.XXXXXX")}"
mkdir -p "$work"
cp "$src"/examples/demo/*.bin "$work"/
(cd "$work" && "$src/build/src/analyzekelvora" --html > console.txt)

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
