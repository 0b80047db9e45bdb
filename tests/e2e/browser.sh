# Headless chromium for the browser tests, sourced by them after they set
# $work (their working directory) and $case_name, and define fail().
#   kv_find_chromium MESSAGE  sets $chromium (KV_CHROMIUM, or the first
#                             chromium on the PATH); without one, prints
#                             "SKIP [case]: MESSAGE" and exits 77 (skipped).
#                             With KV_BROWSER=none (the sanitizer builds) the
#                             test ends there and passes: what came before
#                             (the analysis and the page's own checks) is
#                             what a sanitizer can find fault with, and the
#                             page the browser would load is the same bytes
#                             as in the builds that run the browser part
#   browser ARGS...           runs it headless with a profile of its own
#                             under $work, its log on standard error
#   kv_page_url FILE          the file:// address of FILE
#   kv_console_clean LOG [WHAT]
#                             fails when the page (or WHAT) wrote to the
#                             browser's console (a script error, a refused
#                             load)

kv_find_chromium() {
    if [[ ${KV_BROWSER:-} == none ]]; then
        echo "ok [$case_name]: analysed and the page checked; the browser part runs in the builds made for speed"
        exit 0
    fi
    chromium=${KV_CHROMIUM:-}
    if [[ -z $chromium ]]; then
        local c
        for c in /usr/bin/chromium chromium chromium-browser; do
            if command -v "$c" > /dev/null 2>&1; then chromium=$(command -v "$c"); break; fi
        done
    fi
    if [[ -z $chromium ]]; then
        echo "SKIP [$case_name]: $1"
        exit 77
    fi
}

browser() {
    local profile
    profile=$(mktemp -d "$work/profile.XXXXXX")
    timeout 120 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" --enable-logging=stderr --v=0 "$@"
}

kv_page_url() {
    echo "file://$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

kv_console_clean() {
    if grep -E ':CONSOLE[:(]|Uncaught|Refused to' "$1" > "$work/console.txt"; then
        cat "$work/console.txt" >&2
        fail "${2:-the page} wrote to the browser console"
    fi
}
