#!/usr/bin/env bash
# Command line of kelvora-mkexport (its refused arguments are in the one
# table of options_cli.sh): a directory that is not empty is only written
# with --force; the same seed gives the same bytes and another seed other
# bytes.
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

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "kelvora-mkexport command line: all checks passed"
