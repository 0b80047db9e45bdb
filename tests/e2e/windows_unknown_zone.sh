#!/usr/bin/env bash
# The Windows build in a Windows zone that the mapping to the time zone
# database does not know: Wine gives Australia/Lord_Howe no Windows name.
# The analyser then takes the C runtime's local time and says so on
# standard error, once, however many reports it writes.
#
# Usage: windows_unknown_zone.sh WINE ANALYZER EXPORT-DIR WORK-DIR
set -euo pipefail
wine=$1 analyzer=$2 fixture=$3 work=$4

rm -rf "$work"
mkdir -p "$work"
cp "$fixture"/*.bin "$work"/
cd "$work"
TZ=Australia/Lord_Howe LC_ALL=C "$wine" cmd /c set 'TZ=&&' "$("$wine" winepath -w "$analyzer")" \
    > console.txt 2> stderr.txt || { echo "FAIL: the analyser failed" >&2; exit 1; }
want='The Windows time zone (no name) is not in the time zone database: dates follow the Windows C runtime, which applies the zone'"'"'s current rules to every year.'
if [[ $(tr -d '\r' < stderr.txt) != "$want" ]]; then
    echo "FAIL: standard error is not the one line expected:" >&2
    cat stderr.txt >&2
    exit 1
fi
[[ -s console.txt ]] || { echo "FAIL: no console output" >&2; exit 1; }
echo "the unknown zone is reported once"
