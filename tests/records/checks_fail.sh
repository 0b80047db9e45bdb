#!/usr/bin/env bash
# The compile-time checks of the record field lists can fail: a record with
# one mistyped offset, or a size that its fields do not fill, must not
# compile, and the compiler must say which check failed; the same record
# written right must compile.
#
#   checks_fail.sh CXX SOURCE-DIR
set -u
cxx=$1
src=$2
compile() {
    "$cxx" -std=c++20 -fsyntax-only -I"$src/src/records" -I"$src/src/fos" "$@" \
        "$src/tests/records/checks/probe.cpp" 2>&1
}
fail=0
if ! out=$(compile); then
    echo "the correct field list does not compile:"
    echo "$out"
    fail=1
fi
check() { # what, expected message, flags...
    local what=$1 msg=$2
    shift 2
    if out=$(compile "$@"); then
        echo "$what: compiled"
        fail=1
    elif ! grep -q "$msg" <<<"$out"; then
        echo "$what: failed without \"$msg\":"
        echo "$out"
        fail=1
    fi
}
check "offset 5 instead of 4" "not at its documented offset" -DKV_OFS_B=5
check "offset 3 instead of 4" "not at its documented offset" -DKV_OFS_B=3
check "size 9 instead of 8" "do not fill the record" -DKV_SIZE=9
exit $fail
