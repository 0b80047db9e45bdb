#!/usr/bin/env bash
# Command line of kelvora-mkexport: bad arguments are refused with a message
# on standard error and exit status 2 and leave no output behind; a
# directory that is not empty is only written with --force; the same seed
# gives the same bytes and another seed other bytes.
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

# expect_error "<stderr text>" ARGS... : exit 2, the text on stderr, nothing on
# stdout, and no output directory created.
expect_error() {
    local want=$1
    shift
    local out="$work/out" err="$work/err" rc
    rm -rf "$work/x"
    mk "$@" > "$out" 2> "$err"
    rc=$?
    [[ $rc == 2 ]] || fail "'$*': exit status $rc, expected 2"
    grep -q "^kelvora-mkexport: " "$err" && grep -qF -- "$want" "$err" \
        || fail "'$*': stderr lacks 'kelvora-mkexport: ...$want': $(cat "$err")"
    [[ ! -s $out ]] || fail "'$*': wrote to stdout"
    [[ ! -e $work/x ]] || fail "'$*': created the output directory"
}

expect_error "unknown option '--bogus'" --bogus "$work/x"
expect_error "unknown option '-z'" -z "$work/x"
expect_error "no output directory given" --preset minimal
expect_error "more than one output directory" "$work/x" "$work/y"
expect_error "output directory given twice" -o "$work/x" "$work/y"
expect_error "unknown preset 'huge'" --preset huge "$work/x"
expect_error "option '--routers': '31' out of range (0 to 30)" --routers 31 "$work/x"
expect_error "option '--base-version': '3' out of range (1 to 2)" --base-version 3 "$work/x"
expect_error "option '--base-sn': '0' out of range" --base-sn 0 "$work/x"
expect_error "option '--channels': '9' out of range (0 to 8)" --channels 9 "$work/x"
expect_error "option '--seed': 'abc' is not a number" --seed abc "$work/x"
expect_error "option '--radio-probes': '-1' is not a number" --radio-probes -1 "$work/x"
expect_error "option '--routing': 'star' is not one of" --routing star "$work/x"
expect_error "option '--records' needs a value" "$work/x" --records
expect_error "option '--force' takes no value" --force=yes "$work/x"
expect_error "empty channel name" --channel-names "T,,rF" "$work/x"
expect_error "too many nodes: 341" --preset max --extenders 6 "$work/x"
expect_error "need at least 12 radio probes" --preset minimal --converters 2 --converter-children 6 "$work/x"
expect_error "--converter-children needs at least one converter" --preset minimal --converter-children 1 "$work/x"
expect_error "--corrupt-images 5 exceeds the 1 nodes" --preset minimal --corrupt-images 5 "$work/x"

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

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "kelvora-mkexport command line: all checks passed"
