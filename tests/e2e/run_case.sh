#!/usr/bin/env bash
# One end-to-end case: make an export (with kelvora-mkexport or from a
# committed fixture), optionally remove or cut some of its files, run the
# analyser in it, and compare the console output, the list of every file in
# the export directory afterwards and every file the analyser wrote with the
# expected files under expected/<case>/, byte for byte. What the analyser says
# on standard error (warnings on damaged input) is compared too: the case's
# stderr.txt, which a run with nothing to say must not have.
#
# --cut FILE=N cuts N bytes off the end of FILE; FILE=all cuts it to nothing
# and FILE=third cuts a third off (FILE '*' is every export file). --empty
# starts from an export directory without files; --add NAME puts a file of
# that name with a line of text into it (unrelated files).
#
# The analyser runs in the zone UTC, or in the one given with --zone. With
# --runner the tools run through that command (wine for the Windows build).
# A zone name such as Europe/Berlin is then given to Wine alone, which makes
# it the system's zone, and taken out of the program's environment, so that
# the program uses the system's zone, as on a Windows machine without TZ;
# with --zone-in-tz the program gets it in TZ as well, the other way a
# Windows user sets the zone. --expected-case takes the expected files of
# another case (the same export and zone, the zone set the other way).
#
# With KV_UPDATE_EXPECTED=1 the expected files of the case are rewritten
# from this run instead (review the difference before committing it).
#
# Usage: run_case.sh --case NAME --mkexport BIN --analyzer BIN --expected DIR
#                    --work DIR [--fixture DIR | --empty] [--remove FILE]...
#                    [--cut FILE=N|all|third]... [--add NAME]...
#                    [--zone ZONE [--zone-in-tz]] [--runner CMD]
#                    [--expected-case NAME] [-- MKEXPORT-ARGS...]
set -euo pipefail

case_name= mkexport= analyzer= expected_root= work= fixture= runner= zone=UTC
zone_in_tz=0 expected_case=
removes=() cuts=() adds=() gen_args=() empty=0
while [[ $# -gt 0 ]]; do
    case "$1" in
    --case) case_name=$2; shift 2 ;;
    --mkexport) mkexport=$2; shift 2 ;;
    --analyzer) analyzer=$2; shift 2 ;;
    --expected) expected_root=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --fixture) fixture=$2; shift 2 ;;
    --remove) removes+=("$2"); shift 2 ;;
    --cut) cuts+=("$2"); shift 2 ;;
    --add) adds+=("$2"); shift 2 ;;
    --empty) empty=1; shift ;;
    --zone) zone=$2; shift 2 ;;
    --zone-in-tz) zone_in_tz=1; shift ;;
    --expected-case) expected_case=$2; shift 2 ;;
    --runner) runner=$2; shift 2 ;;
    --) shift; gen_args=("$@"); break ;;
    *) echo "run_case.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
[[ -n $case_name && -n $analyzer && -n $expected_root && -n $work ]] \
    || { echo "run_case.sh: --case, --analyzer, --expected and --work are required" >&2; exit 2; }
[[ -n $fixture || -n $mkexport || $empty == 1 ]] \
    || { echo "run_case.sh: --fixture, --mkexport or --empty is required" >&2; exit 2; }

fail() { echo "FAIL [$case_name]: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/export" "$work/actual"
export_dir="$work/export"

# 1. The export.
if [[ $empty == 1 ]]; then
    :
elif [[ -n $fixture ]]; then
    cp "$fixture"/*.bin "$export_dir"/
else
    ${runner:+"$runner"} "$mkexport" "${gen_args[@]}" "$export_dir" > "$work/mkexport.txt" \
        || fail "kelvora-mkexport ${gen_args[*]} failed"
fi
for f in "${removes[@]+"${removes[@]}"}"; do
    [[ -f $export_dir/$f ]] || fail "no file $f to remove"
    rm "$export_dir/$f"
done
cut_file() { # FILE HOW
    local size
    size=$(stat -c %s "$export_dir/$1")
    case $2 in
    all) truncate -s 0 "$export_dir/$1" ;;
    third) truncate -s $((size - size / 3)) "$export_dir/$1" ;;
    *) (( size >= $2 )) || fail "$1 is shorter than $2 bytes"
       truncate -s $((size - $2)) "$export_dir/$1" ;;
    esac
}
for c in "${cuts[@]+"${cuts[@]}"}"; do
    f=${c%%=*} n=${c#*=}
    if [[ $f == '*' ]]; then
        for g in "$export_dir"/*.bin; do cut_file "$(basename "$g")" "$n"; done
    else
        cut_file "$f" "$n"
    fi
done
for a in "${adds[@]+"${adds[@]}"}"; do
    echo "not part of an export" > "$export_dir/$a"
done

# 2. The analyser, in the export directory, in a fixed zone and locale.
run_analyzer() {
    if [[ -n $runner && $zone == */* && $zone_in_tz == 0 ]]; then
        # Each word apart: Wine quotes only those with spaces, which cmd takes.
        TZ=$zone LC_ALL=C "$runner" cmd /c set 'TZ=&&' "$("$runner" winepath -w "$analyzer")"
    else
        TZ=$zone LC_ALL=C ${runner:+"$runner"} "$analyzer"
    fi
}
(cd "$export_dir" && run_analyzer > "$work/actual/console.txt" 2> "$work/stderr.txt") \
    || fail "analyzekelvora exited with status $?"
# Warnings belong to the case's expected files; a clean run has none. The
# Windows build ends the lines of its standard error, a text stream, as
# Windows does ("\r\n"): compared as text, without the "\r".
[[ ! -s $work/stderr.txt ]] || tr -d '\r' < "$work/stderr.txt" > "$work/actual/stderr.txt"

# 3. What the run left: every name in the export directory, and the output.
(cd "$export_dir" && find . -mindepth 1 | LC_ALL=C sort) > "$work/actual/files.txt"
for d in "$export_dir"/Base_*; do
    [[ -d $d ]] && cp -r "$d" "$work/actual/"
done

expected="$expected_root/${expected_case:-$case_name}"
if [[ ${KV_UPDATE_EXPECTED:-0} == 1 ]]; then
    rm -rf "$expected"
    mkdir -p "$expected"
    cp -r "$work/actual/." "$expected/"
    echo "[$case_name] expected files rewritten in $expected"
    exit 0
fi

[[ -d $expected ]] || fail "no expected files in $expected (run with KV_UPDATE_EXPECTED=1 once, then review them)"
if ! diff -r "$expected" "$work/actual" > "$work/diff.txt" 2>&1; then
    echo "FAIL [$case_name]: output differs from $expected" >&2
    diff -r -u "$expected" "$work/actual" 2>&1 | head -n 60 >&2 || true
    exit 1
fi
echo "[$case_name] output matches $expected"
