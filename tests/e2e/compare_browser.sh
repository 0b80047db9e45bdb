#!/usr/bin/env bash
# The overview's "Changes since ..." section in headless chromium: a first
# export and the same installation later (kelvora-mkexport --later-by), the
# old one in a directory whose name holds markup, compared with --html.
# Checks that
#   - the page writes nothing to the browser console,
#   - the section is there, the old directory's name is text, not markup,
#   - the counts per area add up to the total and to the rows of the table,
#     and the rows per area are those of changes.json,
# and keeps a screenshot of the section.
#
# Exits 77 (skipped) when chromium is not installed; KV_CHROMIUM names
# another browser binary.
#
# Usage: compare_browser.sh ANALYZER MKEXPORT WORK-DIR SHOT-PNG
set -euo pipefail
analyzer=$1 mkexport=$2 work=$3 shot=$4

case_name=compare_browser
fail() { echo "FAIL [$case_name]: $*" >&2; exit 1; }
source "$(dirname "$0")/browser.sh"

rm -rf "$work"
old="$work/old <b>&\"x"
mkdir -p "$work/new" "$work/out"
"$mkexport" --preset demo --seed 7 "$old" > /dev/null || fail "first export"
"$mkexport" --preset demo --seed 7 --later-by 90 -f "$work/new" > /dev/null || fail "later export"
"$analyzer" --html --compare "$old" -o "$work/out" "$work/new" > /dev/null 2> "$work/stderr.txt" \
    || fail "analysis failed"
page=$(ls "$work"/out/Base_*/Base_*_overview.html)
json=$(ls "$work"/out/Base_*/Base_*_changes.json)

kv_find_chromium "chromium is not installed"
url=$(kv_page_url "$page")
browser --dump-dom "$url" > "$work/dom.html" 2> "$work/browser.txt" || fail "chromium failed"
kv_console_clean "$work/browser.txt"
awk '/<section id="changes">/,/<\/section>/' "$work/dom.html" > "$work/section.html"
[[ -s $work/section.html ]] || fail "no changes section"
grep -q '<h2>Changes since [A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9][0-9] ' "$work/section.html" \
    || fail "the heading does not name the old export's time"
grep -qF 'old &lt;b&gt;&amp;"x</code>' "$work/section.html" || fail "the old directory's name is not shown as text"
grep -q '<b>' "$work/section.html" && fail "the old directory's name became markup"
total=$(grep -o '<span id="changes-total">[0-9,]*' "$work/section.html" | grep -o '[0-9,]*$' | tr -d ,)
sum=$(grep -o '<span class="changes-count" data-area="[a-z]*">[a-z]* [0-9,]*' "$work/section.html" \
    | awk '{ gsub(",", "", $NF); s += $NF } END { print s + 0 }')
rows=$(grep -c '<tr data-area=' "$work/section.html" || true)
[[ -n $total && $total -gt 0 ]] || fail "no changes counted"
[[ $sum == "$total" && $rows == "$total" ]] || fail "counts $sum, total $total, rows $rows"
# The rows per area are those of the file.
for area in nodes health base config logs images; do
    in_page=$(grep -c "<tr data-area=\"$area\">" "$work/section.html" || true)
    in_file=$(grep -o "\"area\":\"$area\"" "$json" | wc -l)
    [[ $in_page == "$in_file" ]] || fail "$area: $in_page rows on the page, $in_file in the file"
done
mkdir -p "$(dirname "$shot")"
browser --window-size=1400,1400 --hide-scrollbars --screenshot="$shot" "$url#changes" \
    > /dev/null 2> "$work/shot.txt" || fail "no screenshot"
echo "ok [compare_browser]: $total changes, counts add up, screenshot $shot"
