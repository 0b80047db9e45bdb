#!/usr/bin/env bash
# The analyser's command line: help and version, an export directory given
# as an argument and an output directory elsewhere (also one that does not
# exist yet), each giving the same reports as the run without arguments in
# the export directory, with the same console lines (their paths are
# relative to the export and output directories). The refusals are in the
# one table of options_cli.sh.
#
# Usage: analyzer_cli.sh ANALYZER FIXTURE-DIR WORK-DIR
set -euo pipefail
analyzer=$1 fixture=$2 work=$3

fail() { echo "FAIL [analyzer_cli]: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/cwd" "$work/export" "$work/reference" "$work/out"
cp "$fixture"/*.bin "$work/export"/
cp "$fixture"/*.bin "$work/reference"/

# The run as it always was, without arguments, in a copy of the export.
(cd "$work/reference" && "$analyzer" > ../reference.txt)
base=$(cd "$work/reference" && ls -d Base_*)

# Help and version: exit 0, nothing analysed or written. (Every refused
# command line of the three tools is in options_cli.sh's table.)
cd "$work/cwd"
"$analyzer" --help > ../help.txt 2> ../err.txt || fail "--help failed"
grep -q '^Usage: analyzekelvora \[OPTIONS\] \[EXPORT-DIR\]$' ../help.txt || fail "--help text"
for o in --output --html --strict --summary --help --version; do
    grep -q -- "$o" ../help.txt || fail "--help does not name $o"
done
"$analyzer" -h | cmp -s - ../help.txt || fail "-h differs from --help"
"$analyzer" --version > ../version.txt || fail "--version failed"
grep -qE '^analyzekelvora [0-9]+\.[0-9]+$' ../version.txt || fail "--version text: $(cat ../version.txt)"
[[ -z $(ls -A .) && ! -s ../err.txt ]] || fail "help or version wrote something"

# The export directory as an argument: the output lands beside the export,
# console and reports as in the run without arguments.
"$analyzer" "$work/export" > ../arg.txt || fail "run with EXPORT-DIR failed"
[[ -z $(ls -A .) ]] || fail "the run wrote into the working directory"
cmp -s ../reference.txt ../arg.txt || fail "console differs with EXPORT-DIR"
diff -r "$work/reference" "$work/export" > ../diff.txt || fail "reports differ with EXPORT-DIR"

# Output elsewhere: the export stays untouched, the reports are the same.
rm -rf "$work/export/$base"
"$analyzer" --output "$work/out" "$work/export" > ../o.txt || fail "run with --output failed"
[[ $(ls "$work/export" | grep -vc '\.bin$' || true) == 0 ]] || fail "--output wrote into the export"
cmp -s ../reference.txt ../o.txt || fail "console differs with --output"
diff -r "$work/reference/$base" "$work/out/$base" > ../diff.txt || fail "reports differ with --output"
# -o with the working directory as the export.
rm -rf "$work/out/$base"
(cd "$work/export" && "$analyzer" -o "$work/out" > /dev/null) || fail "run with -o failed"
diff -r "$work/reference/$base" "$work/out/$base" > ../diff.txt || fail "reports differ with -o"
# The overview is an output like any other: when it cannot be written it is
# named on standard error and the exit status is 1; the reports are as before.
rm -rf "$work/out/$base"
mkdir -p "$work/out/$base/${base}_overview.html"
rc=0
"$analyzer" --html -o "$work/out" "$work/export" > ../h.txt 2> ../err.txt || rc=$?
[[ $rc == 1 ]] || fail "an overview that cannot be written exited with $rc, not 1"
[[ $(wc -l < ../err.txt) == 1 ]] && grep -q "^Error: cannot write .*${base}_overview.html: " ../err.txt \
    || fail "the overview that cannot be written is not named: $(cat ../err.txt)"
cmp -s ../reference.txt ../h.txt || fail "console differs with --html"
rmdir "$work/out/$base/${base}_overview.html"
diff -r "$work/reference/$base" "$work/out/$base" > ../diff.txt || fail "reports differ with --html"

# -o DIR that does not exist yet: made with its parents, the same reports.
"$analyzer" -o "$work/made/a/b" "$work/export" > ../made.txt 2> ../err.txt || fail "-o with a new directory failed"
cmp -s ../reference.txt ../made.txt || fail "console differs with a new -o directory"
[[ ! -s ../err.txt ]] || fail "-o with a new directory wrote to standard error: $(cat ../err.txt)"
diff -r "$work/reference/$base" "$work/made/a/b/$base" > ../diff.txt || fail "reports differ in a new -o directory"
# A parent that is a file: nothing can be made there. One line naming the
# directory, exit status 1, nothing analysed.
touch "$work/plain"
rc=0
"$analyzer" -o "$work/plain/sub" "$work/export" > ../o.txt 2> ../err.txt || rc=$?
[[ $rc == 1 ]] || fail "-o below a file exited with $rc, not 1"
[[ $(cat ../err.txt) == "Error: cannot write $work/plain/sub: Not a directory" ]] \
    || fail "-o below a file: $(cat ../err.txt)"
[[ ! -s ../o.txt ]] || fail "-o below a file analysed the export"

# --strict: a clean export exits 0 and says nothing on standard error; a
# damaged one (a log cut inside a record) names the file and exits 3, the
# console and every report byte as without --strict.
rm -rf "$work/out/$base"
"$analyzer" --strict -o "$work/out" "$work/export" > ../s.txt 2> ../err.txt || fail "run with --strict failed"
cmp -s ../reference.txt ../s.txt || fail "console differs with --strict"
[[ ! -s ../err.txt ]] || fail "a clean run wrote to standard error: $(cat ../err.txt)"
mkdir -p "$work/cut" "$work/cut-ref"
cp "$work/export"/*.bin "$work/cut"/
truncate -s -1 "$work/cut/eventlogrec.bin"
cp "$work/cut"/*.bin "$work/cut-ref"/
(cd "$work/cut-ref" && "$analyzer" > ../cut-ref.txt 2> ../cut-ref-err.txt) || fail "a damaged export did not exit 0 without --strict"
rc=0
"$analyzer" --strict "$work/cut" > ../s.txt 2> ../err.txt || rc=$?
[[ $rc == 3 ]] || fail "--strict with an input warning exited with $rc, not 3"
[[ $(cat ../err.txt) == "Warning: eventlogrec.bin: "*" bytes is not a whole number of 16-byte records; the last 15 bytes were ignored" ]] \
    || fail "the cut log is not named: $(cat ../err.txt)"
cmp -s ../err.txt ../cut-ref-err.txt || fail "the warnings differ with --strict"
cmp -s ../cut-ref.txt ../s.txt || fail "console differs with --strict on a damaged export"
diff -r "$work/cut-ref/$base" "$work/cut/$base" > ../diff.txt || fail "reports differ with --strict"

# --summary: after the warnings, the output directory with its files and
# bytes, the overview when written, the warnings and the time; nothing of it
# without --summary when standard error is not a terminal (as here).
"$analyzer" --summary --html "$work/cut" > ../s.txt 2> ../err.txt || fail "run with --summary failed"
cmp -s ../cut-ref.txt ../s.txt || fail "console differs with --summary"
n=$(find "$work/cut/$base" -type f | wc -l)
bytes=$(find "$work/cut/$base" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
grep -q "^Summary: $work/cut/$base: $n files, $bytes bytes written$" ../err.txt \
    || fail "summary of files: $(cat ../err.txt)"
grep -q "^Summary: overview $work/cut/$base/${base}_overview.html$" ../err.txt \
    || fail "summary of the overview: $(cat ../err.txt)"
grep -qE "^Summary: 1 input warnings, 0 outputs failed, [0-9]+\.[0-9]{2} s$" ../err.txt \
    || fail "summary of warnings: $(cat ../err.txt)"
grep -q "Summary" ../cut-ref-err.txt && fail "a summary without --summary on a pipe"
echo "ok [analyzer_cli]"
