#!/usr/bin/env bash
# The overview's timeline in a real browser: make an export (a committed
# fixture or kelvora-mkexport), analyse it with --html, and drive the page's
# timeline in headless chromium through timeline_driver.html, which loads the
# page in a frame and sends it the events of a user: "Whole span", then the
# wheel down to one hour around the last record listed on the page, a click
# on that record's bar (its record must be listed), a drag and the buttons.
# Fails on any script error or console message, on a page above 3 MB, or
# when a lane's numbers do not add up to the records of its file. Keeps a
# screenshot of the timeline at the hour.
#
# Exits 77 (skipped) when chromium is not installed; KV_CHROMIUM names
# another browser binary.
#
# Usage: timeline_browser.sh --case NAME --analyzer BIN --work DIR --shot PNG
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
    *) echo "timeline_browser.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ -n $case_name && -n $analyzer && -n $work && -n $shot ]] \
    || { echo "timeline_browser.sh: --case, --analyzer, --work and --shot are required" >&2; exit 2; }
driver="$(cd "$(dirname "$0")" && pwd)/timeline_driver.html"

fail() { echo "FAIL [$case_name]: $*" >&2; exit 1; }
source "$(dirname "$0")/browser.sh"

rm -rf "$work"
mkdir -p "$work/export" "$work/html"
if [[ -n $fixture ]]; then
    cp "$fixture"/*.bin "$work/export"/
else
    "$mkexport" "${gen_args[@]}" "$work/export" > "$work/mkexport.txt" \
        || fail "kelvora-mkexport ${gen_args[*]} failed"
fi
TZ=Europe/Berlin "$analyzer" --html -o "$work/html" "$work/export" > "$work/html.txt" \
    || fail "analysis with --html failed"
page=$(ls "$work"/html/Base_*/Base_*_overview.html 2>/dev/null | head -n 1)
[[ -n $page ]] || fail "no overview page written"
size=$(stat -c %s "$page")
(( size <= 3000000 )) || fail "the page has $size bytes, more than 3 MB"

# Numbers add up: drawn + left out + without a time = records in the file.
counts=$(bash "$(dirname "$0")/lane_counts.sh" "$page" "$work/export") || fail "$counts"

kv_find_chromium "chromium is not installed (the page itself was written and checked)"
# The driver page loads the overview from a file and runs its timers on
# virtual time.
timeline_browser() {
    browser --allow-file-access-from-files --virtual-time-budget=20000 "$@"
}
abs_page="$(cd "$(dirname "$page")" && pwd)/$(basename "$page")"
url="file://$driver?page=file://$abs_page"
timeline_browser --dump-dom "$url" > "$work/dom.html" 2> "$work/browser.txt" \
    || fail "chromium failed (see $work/browser.txt)"
kv_console_clean "$work/browser.txt"
result=$(grep -o 'data-result="[^"]*"' "$work/dom.html" | sed 's/^data-result="//; s/"$//' || true)
[[ -n $result ]] || fail "the driver did not finish"
[[ $result == ok* ]] || fail "$result"

mkdir -p "$(dirname "$shot")"
timeline_browser --window-size=1400,1000 --hide-scrollbars --screenshot="$shot" "$url" \
    > /dev/null 2> "$work/shot.txt" || fail "no screenshot (see $work/shot.txt)"
[[ -s $shot ]] || fail "empty screenshot"
echo "ok [$case_name]: page $size bytes; $result; screenshot $shot"
