#!/usr/bin/env bash
# Command line of kelvora-inspect: the bundled demo export gives the
# committed listing with exit status 0; an export with damaged images is
# reported block by block with exit status 1; bad usage and files that are
# no blocks give exit status 2 with a message on standard error.
#
# Usage: cli.sh [--runner CMD] INSPECT-BIN MKEXPORT-BIN SOURCE-DIR WORK-DIR
# With KV_UPDATE_EXPECTED=1 the expected listing is rewritten instead.
# (--runner wine runs the Windows build through Wine.)
set -uo pipefail
runner=
if [[ ${1:-} == --runner ]]; then
    runner=$2
    shift 2
fi
ins_bin=$1
mk_bin=$2
src=$3
work=$4
ins() { ${runner:+"$runner"} "$ins_bin" "$@"; }
mk() { ${runner:+"$runner"} "$mk_bin" "$@"; }
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# run WANT-STATUS ARGS... : stdout in $work/out, stderr in $work/err.
run() {
    local want=$1 rc
    shift
    ins "$@" > "$work/out" 2> "$work/err"
    rc=$?
    [[ $rc == "$want" ]] || fail "'$*': exit status $rc, expected $want ($(head -c 300 "$work/err"))"
}

# The demo export against its committed listing.
expected=$src/tests/inspect/expected/demo.txt
run 0 --export "$src/examples/demo"
if [[ ${KV_UPDATE_EXPECTED:-} == 1 ]]; then
    cp "$work/out" "$expected"
fi
cmp -s "$work/out" "$expected" || fail "demo listing differs: diff $work/out $expected"
[[ ! -s $work/err ]] || fail "demo: wrote to stderr: $(cat "$work/err")"

# Exported files as the analyser writes them, given by name.
sn=$(sed -n 's/^== getnodes.bin\[0\]\/ro (SN \([0-9]*\)).*/\1/p' "$expected")
[[ -n $sn ]] || fail "no SN of the first node in the demo listing"
run 0 --export "$src/examples/demo" --sn "$sn"
[[ $(grep -c '^== ' "$work/out") == 2 ]] || fail "--sn $sn: not exactly two blocks"
head -c $((8 + 1024)) "$src/examples/demo/getnodes.bin" | tail -c 1024 > "$work/node_ro.bin"
run 0 "$work/node_ro.bin"
grep -q "^== $work/node_ro.bin: info block, 1024 bytes$" "$work/out" || fail "file operand not named"
grep -q '^status: ok$' "$work/out" || fail "node_ro.bin not ok"

# Damaged images, one of each kind the generator makes.
mk --preset demo --seed 505 --routers 3 --corrupt-images 5 "$work/hostile" > /dev/null \
    || fail "kelvora-mkexport failed"
run 1 --export "$work/hostile"
for reason in "CRC error" "damaged record" "erased flash"; do
    grep -q "^end: $reason at offset " "$work/out" || fail "hostile export: no '$reason'"
done
# The three damaged chains, and the block whose measurement settings are
# stored with a length their layout does not have: readable, not decodable.
[[ $(grep -c '^status: damaged$' "$work/out") == 4 ]] || fail "hostile export: not 4 damaged blocks"
grep -q '^damaged: ID 24588 EEPMEASSETID: stored length 60 is not the packed length 46' "$work/out" \
    || fail "hostile export: the undecodable EEPMEASSETID is not named"
# "image: valid" never heads a damaged block.
awk '/^== /{v=0} /^image: valid$/{v=1} /^status: damaged$/{if (v) bad=1} END{exit bad}' "$work/out" \
    || fail "hostile export: a damaged block says 'image: valid'"
run 1 --json --export "$work/hostile"
[[ $(grep -c '"status": "damaged"' "$work/out") == 4 ]] || fail "hostile --json: not 4 damaged blocks"
grep -q '"damage": "stored length 60 is not the packed length 46' "$work/out" \
    || fail "hostile --json: no damage reason"

# Bad usage.
head -c 700 "$src/examples/demo/getnodes.bin" > "$work/short.bin"
expect_usage() {
    local want=$1
    shift
    run 2 "$@"
    grep -q '^kelvora-inspect: ' "$work/err" && grep -qF -- "$want" "$work/err" \
        || fail "'$*': stderr lacks 'kelvora-inspect: ...$want': $(cat "$work/err")"
}
expect_usage "no FILE and no --export"
expect_usage "--sn needs --export" --sn 5 "$work/node_ro.bin"
expect_usage "exclude each other" --export "$src/examples/demo" "$work/node_ro.bin"
expect_usage "no device with SN 4242" --export "$src/examples/demo" --sn 4242
expect_usage "neither" --export "$work/nothing-here"
expect_usage "short.bin: 700 bytes, not a block" "$work/node_ro.bin" "$work/short.bin"
grep -q '^status: ok$' "$work/out" || fail "the good file beside a short one is still listed"
expect_usage "cannot be read" "$work/missing.bin"
run 0 --help
grep -q '^usage: kelvora-inspect' "$work/out" || fail "--help prints no usage"

if [[ $failures != 0 ]]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "kelvora-inspect command line: all checks passed"
