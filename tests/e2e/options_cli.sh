#!/usr/bin/env bash
# The options of the three programs, read by the one parser they share
# (src/cli/), in one table: each command line with its exit status and the
# line it gives. A refused line (status 2) gives exactly one line on
# standard error, "<program>: <message> (see --help)", nothing on standard
# output, and writes nothing anywhere; --help and --version give status 0,
# their first line on standard output and nothing on standard error.
#
# Usage: options_cli.sh [--runner CMD] VERSION ANALYZER MKEXPORT INSPECT FIXTURE-DIR WORK-DIR
# (--runner wine runs the Windows build through Wine.)
set -uo pipefail
runner=
if [[ ${1:-} == --runner ]]; then
    runner=$2
    shift 2
fi
version=$1 analyzer=$2 mkexport=$3 inspect=$4 fixture=$5 W=$6

rm -rf "$W"
mkdir -p "$W/cwd" "$W/export" "$W/out"
cp "$fixture"/*.bin "$W/export"/
E=$W/export
failures=0
fail() { echo "FAIL [options_cli]: $*" >&2; failures=$((failures + 1)); }

# TOOL | STATUS | LINE | ARGUMENTS
# TOOL is A (analyzekelvora), M (kelvora-mkexport) or I (kelvora-inspect).
# LINE is the message of a refusal (without "<program>: " and
# " (see --help)"), or the first line that status 0 prints. LINE and
# ARGUMENTS may name $W (the work directory), $E (a copy of the demo
# export) and $version; ARGUMENTS are split as the shell splits them.
table=$(cat <<'EOF'
A | 0 | Usage: analyzekelvora [OPTIONS] [EXPORT-DIR]   | --help
A | 0 | Usage: analyzekelvora [OPTIONS] [EXPORT-DIR]   | -h
A | 0 | Usage: analyzekelvora [OPTIONS] [EXPORT-DIR]   | --help --bogus
A | 0 | Usage: analyzekelvora [OPTIONS] [EXPORT-DIR]   | --hel
A | 0 | analyzekelvora $version                        | --version
A | 0 | analyzekelvora $version                        | --html -o $W/out --version $E
A | 2 | unknown option '--bogus'                       | --bogus
A | 2 | unknown option '--bogus'                       | --bogus=1
A | 2 | unknown option '-x'                            | -x
A | 2 | unknown option '--frobnicate'                  | --html --frobnicate $E
A | 2 | unknown option '--bogus'                       | --bogus --help
A | 2 | ambiguous option '--h' (--html, --help)        | --h
A | 2 | option '--html' takes no value                 | --html=yes
A | 2 | option '--ht' takes no value                   | --ht=yes $E
A | 2 | option '--version' takes no value              | --version=1
A | 2 | option '--help' takes no value                 | --help=x
A | 2 | option '--strict' takes no value               | --strict=1
A | 2 | option '--summary' takes no value              | --summary=
A | 2 | option '-o' needs a value                      | -o
A | 2 | option '--output' needs a value                | $E --output
A | 2 | more than one export directory: '$E'           | $E $E
A | 2 | more than one export directory: '$E'           | $E -- $E
A | 2 | no such directory: '$W/no-such-dir'            | $W/no-such-dir
A | 2 | no such directory: '$W/no-such-dir'            | -o $W/out/new $W/no-such-dir
A | 2 | not a directory: '$E/getbase.bin'              | $E/getbase.bin
A | 2 | no export file found in '$W/out'               | $W/out
A | 2 | no export file found in '$W/out'               | --strict -o $W/out/new $W/out
A | 2 | not a directory: '$E/getbase.bin'              | --output=$E/getbase.bin $E
A | 2 | not a directory: '$E/getbase.bin'              | -o$E/getbase.bin
A | 2 | option '--compare' needs a value               | $E --compare
A | 2 | no such directory: '$W/no-such-dir'            | --compare $W/no-such-dir $E
A | 2 | no export file found in '$W/out'               | --compare=$W/out $E
A | 2 | --force needs --compare                        | --force $E
A | 2 | option '--force' takes no value                | --force=1 --compare $E $E
A | 2 | ambiguous option '--f' (--from, --force)       | --f $E
M | 0 | Usage: kelvora-mkexport [options] OUTPUT-DIR   | --help
M | 0 | Usage: kelvora-mkexport [options] OUTPUT-DIR   | --routers 99 -h $W/x
M | 0 | kelvora-mkexport $version                      | --version
M | 2 | unknown option '--bogus'                       | --bogus $W/x
M | 2 | unknown option '-z'                            | -z $W/x
M | 2 | unknown option '-z'                            | -fz $W/x
M | 2 | ambiguous option '--re' (--records, --recipients) | --re 3 $W/x
M | 2 | option '--force' takes no value                | --force=yes $W/x
M | 2 | option '--version' takes no value              | --version=1
M | 2 | option '--records' needs a value               | $W/x --records
M | 2 | option '-s' needs a value                      | $W/x -fs
M | 2 | option '--seed': 'abc' is not a number         | --seed abc $W/x
M | 2 | option '-s': '0x' is not a number              | -s0x $W/x
M | 2 | option '--radio-probes': '-1' is not a number  | --radio-probes -1 $W/x
M | 2 | option '--route': '31' out of range (0 to 30)  | --route=31 $W/x
M | 2 | option '--routers': '31' out of range (0 to 30) | --routers 31 $W/x
M | 2 | option '--base-version': '3' out of range (1 to 2) | --base-version 3 $W/x
M | 2 | option '--base-sn': '0' out of range (1 to 4294967294) | --base-sn 0 $W/x
M | 2 | option '--channels': '9' out of range (0 to 8) | --channels 9 $W/x
M | 2 | option '--routing': 'star' is not one of auto, config, table, mixed | --routing star $W/x
M | 2 | option '--time-order': 'sideways' is not one of rising, random | --time-order sideways $W/x
M | 2 | option '--time-span': '0' out of range (1 to 11000) | --time-span 0 $W/x
M | 2 | option '--time-span': '11001' out of range (1 to 11000) | --time-span 11001 $W/x
M | 2 | option '--channel-names': empty channel name in 'T,,rF' | --channel-names T,,rF $W/x
M | 2 | unknown preset 'huge' (demo, minimal or max)   | --preset huge $W/x
M | 2 | no output directory given                      | --preset minimal
M | 2 | more than one output directory given ('$W/x', '$W/y') | $W/x $W/y
M | 2 | output directory given twice ('$W/x', '$W/y')  | -o $W/x $W/y
M | 2 | too many nodes: 341 (a base holds at most 340) | --preset max --extenders 6 $W/x
M | 2 | 2 converters with 6 children each need at least 12 radio probes, but --radio-probes is 1 | --preset minimal --converters 2 --converter-children 6 $W/x
M | 2 | --converter-children needs at least one converter | --preset minimal --converter-children 1 $W/x
M | 2 | --corrupt-images 5 exceeds the 1 nodes         | --preset minimal --corrupt-images 5 $W/x
M | 2 | option '--truncate': 'basestatus.bin' is not FILE:SIZE | --truncate basestatus.bin $W/x
M | 2 | option '--truncate': 'base.bin' is no file of an export (nor 'all') | --truncate base.bin:-1 $W/x
M | 2 | option '--trunc': '-1x' is no size (N bytes, -N bytes off the end, or P/Q of the file, P <= Q <= 1000000) | --trunc=all:-1x $W/x
M | 2 | option '--truncate': '3/2' is no size (N bytes, -N bytes off the end, or P/Q of the file, P <= Q <= 1000000) | --truncate all:3/2 $W/x
M | 2 | option '--truncate' needs a value              | $W/x --truncate
M | 2 | option '--omit': 'All' is no file of an export (nor 'all') | --omit All $W/x
M | 2 | option '--unrelated-files' takes no value      | --unrelated-files=3 $W/x
M | 2 | --truncate zones.bin:7: zones.bin is left out by --omit all | --omit all --truncate zones.bin:7 $W/x
M | 2 | option '--later-by': '0' out of range (1 to 3650) | --later-by 0 $W/x
M | 2 | option '--later-by': '3651' out of range (1 to 3650) | --later-by 3651 $W/x
M | 2 | option '--planted' needs a value              | --later-by 90 $W/x --planted
M | 2 | option '--planted': empty file name           | --later-by 90 --planted= $W/x
M | 2 | --planted needs --later-by                     | --planted $W/list.json $W/x
I | 0 | usage: kelvora-inspect [--json] [--show-secrets] FILE... | --help
I | 0 | kelvora-inspect $version                       | --version
I | 0 | kelvora-inspect $version                       | --json --version --bogus
I | 2 | unknown option '--bogus'                       | --bogus $E/getbase.bin
I | 2 | unknown option '-x'                            | -jx --export $E
I | 2 | option '--json' takes no value                 | --json=1 --export $E
I | 2 | option '--version' takes no value              | --version=
I | 2 | option '--export' needs a value                | --export
I | 2 | option '-n' needs a value                      | --export $E -n
I | 2 | option '--sn': '12x' is not a serial number    | --export $E --sn 12x
I | 2 | option '-n': '' is not a serial number         | --export $E -n ''
I | 2 | no FILE and no --export                        | --json
I | 2 | --sn needs --export                            | --sn 5 $E/getbase.bin
I | 2 | --export and FILE operands exclude each other  | --export $E $E/getbase.bin
EOF
)

cd "$W/cwd" || exit 1
rows=0
# The loop runs only the programs themselves: every other check is the
# shell's own, so that a row costs one process.
shopt -s nullglob dotglob
whole() { # the whole text of file $1, into $text
    text=
    IFS= read -r -d '' text < "$1" || true
}
while IFS='|' read -r tool status line args; do
    tool=${tool// /} status=${status// /}
    line=${line#"${line%%[! ]*}"}
    line=${line%"${line##*[! ]}"}
    [[ -n $tool ]] || continue
    case $tool in
    A) prog=analyzekelvora bin=$analyzer ;;
    M) prog=kelvora-mkexport bin=$mkexport ;;
    I) prog=kelvora-inspect bin=$inspect ;;
    *) fail "bad table row: $tool"; continue ;;
    esac
    eval "argv=($args)"
    eval "want=\"$line\""
    rows=$((rows + 1))
    before=$failures
    rc=0
    ${runner:+"$runner"} "$bin" "${argv[@]}" > ../stdout 2> ../stderr < /dev/null || rc=$?
    whole ../stdout
    out=$text
    whole ../stderr
    err=$text
    if [[ -n $runner ]]; then # the C runtime of Windows ends its lines in "\r\n"
        out=${out//$'\r\n'/$'\n'}
        err=${err//$'\r\n'/$'\n'}
    fi
    what="$prog $args"
    [[ $rc == "$status" ]] || fail "'$what': exit status $rc, expected $status (${err:0:300})"
    if [[ $status == 0 ]]; then
        first=${out%%$'\n'*}
        [[ $first == "$want" ]] || fail "'$what': printed '$first', expected '$want'"
        [[ -z $err ]] || fail "'$what': wrote to standard error: $err"
    else
        want="$prog: $want (see --help)"
        [[ $err == "$want"$'\n' ]] \
            || fail "'$what': standard error is '${err%$'\n'}', expected '$want'"
        [[ -z $out ]] || fail "'$what': wrote to standard output: ${out:0:300}"
    fi
    # Nothing written anywhere.
    left=(*)
    ((${#left[@]} == 0)) || fail "'$what': wrote into the working directory: ${left[*]}"
    left=("$W/out"/*)
    ((${#left[@]} == 0)) || fail "'$what': wrote into $W/out: ${left[*]##*/}"
    [[ ! -e $W/x && ! -e $W/y && ! -e $W/no-such-dir ]] || fail "'$what': made a directory"
    for f in "$E"/*; do
        [[ $f == *.bin ]] || fail "'$what': wrote into the export: ${f##*/}"
    done
    if ((failures != before)); then
        rm -rf ./* "$W/out"/* "$W/x" "$W/y"
    fi
done <<< "$table"

if ((failures > 0)); then
    echo "$failures of $rows command lines failed" >&2
    exit 1
fi
echo "ok [options_cli]: $rows command lines"
