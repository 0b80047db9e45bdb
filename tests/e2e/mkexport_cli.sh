#!/usr/bin/env bash
# Command line of kelvora-mkexport (its refused arguments are in the one
# table of options_cli.sh): a directory that is not empty is only written
# with --force; the same seed gives the same bytes and another seed other
# bytes; no log has a stamp after the export's time in any preset; the
# export can be damaged on purpose (--truncate, --omit, --unrelated-files).
#
# Usage: mkexport_cli.sh [--runner CMD] MKEXPORT-BIN WORK-DIR
# (--runner wine runs the Windows build through Wine.)
set -uo pipefail
runner=
if [[ ${1:-} == --runner ]]; then
    runner=$2
    shift 2
fi
bin=$1
work=$2
mk() { ${runner:+"$runner"} "$bin" "$@"; }
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The refused command lines are in the one table of options_cli.sh.

# A regular file in the way, and a directory that is not empty.
touch "$work/file"
mk --preset minimal "$work/file" > /dev/null 2> "$work/err"
[[ $? == 2 ]] && grep -qF "exists and is not a directory" "$work/err" \
    || fail "a file as output directory was not refused: $(cat "$work/err")"
mkdir -p "$work/full"
echo keep > "$work/full/notes.txt"
mk --preset minimal "$work/full" > /dev/null 2> "$work/err"
[[ $? == 2 ]] && grep -qF "is not empty; use --force" "$work/err" \
    || fail "a non-empty directory was not refused: $(cat "$work/err")"
[[ $(ls "$work/full") == notes.txt ]] || fail "the refused directory was changed"
mk --preset minimal --force "$work/full" > /dev/null 2> "$work/err" \
    || fail "--force did not write: $(cat "$work/err")"
[[ -f $work/full/getnodes.bin && $(cat "$work/full/notes.txt") == keep ]] \
    || fail "--force: export missing or other files touched"

# The file size limit is a POSIX process limit: checked on the native build only.
if [[ -z $runner ]]; then
# Files that cannot be written (a file size limit of 4 KiB, SIGXFSZ ignored
# so that the write fails instead): each named with the system's reason,
# status 1, and no export left behind, neither in a directory the run made
# nor in one that was there before (which stays, empty).
limited() { (trap '' XFSZ; ulimit -f 4; exec "$bin" "$@"); }
limited --preset minimal --event-records 1000 --radio-records 1000 "$work/big" > "$work/out" 2> "$work/err"
rc=$?
[[ $rc == 1 ]] || fail "a failed write: exit status $rc, expected 1"
printf '%s\n' "kelvora-mkexport: cannot write $work/big/eventlogrec.bin: File too large" \
    "kelvora-mkexport: cannot write $work/big/radiologrec.bin: File too large" \
    "kelvora-mkexport: no export written to $work/big" | diff - "$work/err" > /dev/null \
    || fail "a failed write: unexpected stderr: $(cat "$work/err")"
[[ ! -s $work/out ]] || fail "a failed write: wrote to stdout"
[[ ! -e $work/big ]] || fail "a failed write left $(ls "$work/big" | wc -l) file(s) behind"
mkdir -p "$work/big2"
limited --preset minimal --event-records 1000 "$work/big2" > /dev/null 2> "$work/err"
rc=$?
[[ $rc == 1 ]] && grep -qF "cannot write $work/big2/eventlogrec.bin: File too large" "$work/err" \
    || fail "a failed write into an existing directory: status $rc, $(cat "$work/err")"
[[ -d $work/big2 && -z $(ls -A "$work/big2") ]] \
    || fail "a failed write into an existing directory left: $(ls -A "$work/big2")"
fi

# Help goes to stdout with status 0.
mk --help > "$work/help" 2> "$work/err" || fail "--help failed"
grep -q "^Usage: kelvora-mkexport" "$work/help" || fail "--help text lacks the usage line"
[[ ! -s $work/err ]] || fail "--help wrote to stderr"

# All twenty-two files; the same seed gives the same bytes, another seed not.
mk --preset demo --seed 5 "$work/a" > /dev/null || fail "demo seed 5 failed"
mk --seed 5 --preset demo "$work/b" > /dev/null || fail "demo seed 5 (again) failed"
mk --preset demo --seed 6 "$work/c" > /dev/null || fail "demo seed 6 failed"
names="alarmgroups alarmlogrec alarmrcps alarmroute alarmsrcrec basestatus currentalerts
errorlogrec eventlogrec getbase getnodes gsmstatlogrec logslotinfo nodestatus physslotinfo
radiologrec routercfg slotmapping systemlogrec tourlogrec zones"
want=$(for n in $names; do echo "$n.bin"; done | LC_ALL=C sort)
[[ $(ls "$work/a" | LC_ALL=C sort) == "$want" ]] || fail "file set differs: $(ls "$work/a" | tr '\n' ' ')"
diff -r "$work/a" "$work/b" > /dev/null || fail "same seed gave different bytes"
# The other forms of the same options: values joined, grouped short
# options, abbreviated long names, the operand first.
mk "$work/e" -s5 --pre=demo > /dev/null || fail "demo seed 5 in other forms failed"
diff -r "$work/a" "$work/e" > /dev/null || fail "other forms of the same options gave other bytes"
diff -r "$work/a" "$work/c" > /dev/null && fail "another seed gave the same bytes"

# Record sizes: every file is a whole number of its records.
check_size() {
    local f=$1 rec=$2 size
    size=$(stat -c %s "$work/a/$f")
    (( size > 0 && size % rec == 0 )) || fail "$f: $size bytes is not a multiple of $rec"
}
check_size basestatus.bin 508; check_size getbase.bin 1540; check_size nodestatus.bin 48
check_size routercfg.bin 24; check_size getnodes.bin 1544; check_size physslotinfo.bin 24
check_size slotmapping.bin 4; check_size logslotinfo.bin 184; check_size alarmgroups.bin 528
check_size alarmsrcrec.bin 12; check_size alarmrcps.bin 700; check_size alarmroute.bin 192
check_size alarmlogrec.bin 216; check_size currentalerts.bin 56; check_size eventlogrec.bin 16
check_size systemlogrec.bin 16; check_size tourlogrec.bin 20; check_size zones.bin 1068
check_size gsmstatlogrec.bin 28; check_size errorlogrec.bin 80; check_size radiologrec.bin 12
mk --preset demo --base-version 1 "$work/v1" > /dev/null || fail "base version 1 failed"
size=$(stat -c %s "$work/v1/logslotinfo.bin")
(( size > 0 && size % 52 == 0 && size % 184 != 0 )) || fail "version 1: logslotinfo.bin of $size bytes"

# Option values override the preset whatever their order.
mk --event-records 7 --preset minimal "$work/d" > /dev/null || fail "minimal failed"
[[ $(stat -c %s "$work/d/eventlogrec.bin") == 112 ]] || fail "--event-records 7 not applied"

# Time stamps in random order: the same seed, the same bytes; every field but
# the stamp as in the rising log; stamps that fall as often as they rise,
# within the span asked for (export time 984573000, 10000 days before it).
shape=(--preset demo --no-odd-values --radio-records 2000 --time-span 10000)
mk "${shape[@]}" "$work/rise" > /dev/null || fail "rising with a span failed"
mk "${shape[@]}" --time-order random "$work/rnd" > /dev/null || fail "random order failed"
mk "${shape[@]}" --time-order random "$work/rnd2" > /dev/null || fail "random order (again) failed"
diff -r "$work/rnd" "$work/rnd2" > /dev/null || fail "random order: same seed gave different bytes"
# (cmp reports the differing bytes with status 1.)
{ cmp -l "$work/rise/radiologrec.bin" "$work/rnd/radiologrec.bin" || true; } |
    awk '{ if (($1 - 1) % 12 >= 4) bad = 1 } END { exit bad }' ||
    fail "random order changed more than the radio log's time stamps"
stamps() { od -An -tu4 -w12 -v "$1" | awk '{ print $1 }'; }
falls() { stamps "$1" | awk 'NR > 1 && $1 < p { n++ } { p = $1 } END { print n + 0 }'; }
[[ $(falls "$work/rise/radiologrec.bin") == 0 ]] || fail "rising stamps fall"
n=$(falls "$work/rnd/radiologrec.bin")
(( n > 800 && n < 1200 )) || fail "random order: $n of 2000 stamps fall"
stamps "$work/rnd/radiologrec.bin" |
    awk '$1 < 984573000 - 864000000 || $1 > 984573000 { bad = 1 } END { exit bad }' ||
    fail "random order: stamps outside the span"
stamps "$work/rise/radiologrec.bin" | awk -v now=984573000 -v span=864000000 '
    NR == 1 && ($1 < now - span || $1 > now - span + span / 100) { bad = 1 }
    { last = $1 } END { d = last - now; if (d < 0) d = -d; exit bad || d > span / 20 }' ||
    fail "rising stamps do not cover the span"

# No time stamp after the export's (984573000) in any preset, and rising
# logs never fall; 0xFFFFFFFF is an odd value on purpose (--odd-values).
# LOG RECORD-SIZE STAMP-WORD (the stamp's 32-bit word in the record, from 1)
logs="eventlogrec 16 1 systemlogrec 16 1 radiologrec 12 1 alarmlogrec 216 4 errorlogrec 80 1
tourlogrec 20 3 gsmstatlogrec 28 1"
check_stamps() {
    local dir=$1 what=$2 order=${3:-rising} log size word
    set -- $logs
    while (($# >= 3)); do
        log=$1 size=$2 word=$3
        shift 3
        od -An -tu4 -w"$size" -v "$dir/$log.bin" | awk -v w="$word" -v now=984573000 -v order="$order" '
            { t = $w } t == 4294967295 { next }
            t > now { after++ } order == "rising" && NR > 1 && t < p { falls++ } { p = t }
            END { if (after || falls) { printf "%d after the export, %d falling", after, falls; exit 1 } }' \
            > "$work/stamps" || fail "$what: $log.bin: $(cat "$work/stamps")"
    done
}
for preset in minimal demo max; do
    mk --preset "$preset" "$work/p_$preset" > /dev/null || fail "preset $preset failed"
    check_stamps "$work/p_$preset" "preset $preset"
    rm -rf "$work/p_$preset"
done
mk --preset demo --records 20000 "$work/p_long" > /dev/null || fail "20000 records failed"
check_stamps "$work/p_long" "20000 records each"
mk --preset demo --records 5000 --time-order random "$work/p_rnd" > /dev/null || fail "random failed"
check_stamps "$work/p_rnd" "random order" random
rm -rf "$work/p_long" "$work/p_rnd"

# Damaged on purpose: files cut by a byte, to nothing, to odd sizes and to
# two thirds, each the beginning of the whole file; files left out; files
# of no export added. Everything else is the export of the same seed ($work/a).
size() { stat -c %s "$1"; }
mk --preset demo --seed 5 --truncate basestatus.bin:-1 --truncate getnodes.bin:0 \
    --truncate eventlogrec.bin:1001 --truncate nodestatus.bin:-1 "$work/cut" > "$work/out" \
    || fail "--truncate failed"
for c in basestatus.bin:507 getnodes.bin:0 eventlogrec.bin:1001 nodestatus.bin:$(($(size "$work/a/nodestatus.bin") - 1)); do
    f=${c%%:*} n=${c#*:}
    [[ $(size "$work/cut/$f") == "$n" ]] || fail "--truncate: $f has $(size "$work/cut/$f") bytes, not $n"
    cmp -s -n "$n" "$work/cut/$f" "$work/a/$f" || fail "--truncate: $f is not the beginning of the whole file"
    grep -qF "kelvora-mkexport: damaged on purpose: $f cut from $(size "$work/a/$f") to $n bytes" "$work/out" \
        || fail "--truncate: $f not reported: $(cat "$work/out")"
done
for f in $(ls "$work/a"); do
    case $f in basestatus.bin | getnodes.bin | eventlogrec.bin | nodestatus.bin) continue ;; esac
    cmp -s "$work/a/$f" "$work/cut/$f" || fail "--truncate changed $f"
done
mk --preset demo --seed 5 --truncate all:2/3 "$work/third" > /dev/null || fail "all:2/3 failed"
[[ $(ls "$work/third") == "$(ls "$work/a")" ]] || fail "all:2/3: other files"
for f in $(ls "$work/a"); do
    n=$(($(size "$work/a/$f") * 2 / 3))
    [[ $(size "$work/third/$f") == "$n" ]] && cmp -s -n "$n" "$work/third/$f" "$work/a/$f" \
        || fail "all:2/3: $f has $(size "$work/third/$f") bytes, not the first $n"
done
mk --preset demo --seed 5 --omit routercfg.bin --omit getbase.bin --truncate all:-1 "$work/omit" > /dev/null \
    || fail "--omit with --truncate all failed"
[[ $(ls "$work/omit" | wc -l) == 19 && ! -e $work/omit/routercfg.bin && ! -e $work/omit/getbase.bin ]] \
    || fail "--omit: $(ls "$work/omit" | tr '\n' ' ')"
[[ $(size "$work/omit/zones.bin") == $(($(size "$work/a/zones.bin") - 1)) ]] || fail "--truncate all after --omit"
mk --omit all "$work/empty" > /dev/null || fail "--omit all failed"
[[ -d $work/empty && -z $(ls -A "$work/empty") ]] || fail "--omit all left: $(ls -A "$work/empty")"
mk --omit all --unrelated-files "$work/other" > /dev/null || fail "--unrelated-files failed"
[[ $(ls "$work/other" | LC_ALL=C sort | tr '\n' ' ') == "IMG_0412.JPG backup.bin readme.txt " ]] \
    || fail "--unrelated-files: $(ls "$work/other" | tr '\n' ' ')"
mk --omit all --unrelated-files "$work/other2" > /dev/null && diff -r "$work/other" "$work/other2" > /dev/null \
    || fail "--unrelated-files: same seed, other bytes"
# A cut that does not fit its file: refused, no export left behind.
mk --preset minimal --truncate basestatus.bin:509 "$work/nofit" > "$work/out" 2> "$work/err"
rc=$?
[[ $rc == 2 && $(cat "$work/err") == "kelvora-mkexport: --truncate basestatus.bin:509: basestatus.bin has only 508 bytes" ]] \
    || fail "a cut that does not fit: status $rc, $(cat "$work/err")"
[[ ! -e $work/nofit ]] || fail "a cut that does not fit left $(ls -A "$work/nofit")"

# A later export (--later-by) with its planted list: the export's files, the
# list as JSON Lines with as many changes as the tool says; a list that
# cannot be written is named, with status 1, and the export stays.
mk --preset minimal --seed 4 --later-by 30 --planted "$work/later.jsonl" "$work/later" > "$work/out" 2> "$work/err" \
    || fail "--later-by failed: $(cat "$work/err")"
[[ $(ls "$work/later" | LC_ALL=C sort) == "$want" ]] || fail "--later-by: file set differs"
n=$(sed -n 's/^kelvora-mkexport: \([0-9]*\) planted changes listed in .*/\1/p' "$work/out")
[[ -n $n && $(grep -c '^{"area": ' "$work/later.jsonl") == "$n" && $(wc -l < "$work/later.jsonl") == "$n" ]] \
    || fail "--planted: $n changes announced, $(wc -l < "$work/later.jsonl") lines"
if command -v python3 > /dev/null; then
    python3 -c 'import json, sys; c = [json.loads(l) for l in open(sys.argv[1])]; assert all({"area", "what", "key", "old", "new"} <= set(x) for x in c) and len(c) == int(sys.argv[2])' \
        "$work/later.jsonl" "$n" || fail "--planted: not the JSON Lines expected"
fi
mk --preset minimal --later-by 30 --planted "$work/no-such-dir/list.json" "$work/later2" > /dev/null 2> "$work/err"
rc=$?
[[ $rc == 1 ]] && grep -qF "cannot write $work/no-such-dir/list.json" "$work/err" \
    || fail "an unwritable planted list: status $rc, $(cat "$work/err")"
[[ -f $work/later2/getnodes.bin ]] || fail "an unwritable planted list removed the export"

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "kelvora-mkexport command line: all checks passed"
