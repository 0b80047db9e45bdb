#!/usr/bin/env bash
# A run of the analyser killed at any moment leaves nothing under the name of
# an output that is not that output whole.
#
#   killed_run.sh --analyzer BIN --mkexport BIN --work DIR [--kills N]
#                 [-- MKEXPORT-ARGS...]
#
# Generates the export once (default: --preset max), runs the analyser on it
# to the end for the reference output, then N times more, each killed with
# SIGKILL after a longer delay, spread over the time the whole run took.
# Every other of those runs finds the output directory filled already: a
# file under every output name, "stale". After each killed run every file
# under an output name must be the reference file byte for byte, or still
# the stale one; any other entry must be a temporary file of an output
# (".<name>.tmp-<process>-<n>"). A run to the end into the same directory
# then gives every output whole again and removes the killed run's temporary
# files. Linux only: the Windows build's tests run under Wine, which is not
# killed this way.
set -euo pipefail

analyzer=
mkexport=
work=
kills=10
while [ $# -gt 0 ]; do
  case $1 in
  --analyzer) analyzer=$2; shift 2 ;;
  --mkexport) mkexport=$2; shift 2 ;;
  --work) work=$2; shift 2 ;;
  --kills) kills=$2; shift 2 ;;
  --) shift; break ;;
  *) echo "killed_run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$analyzer" ] && [ -n "$mkexport" ] && [ -n "$work" ] || {
  echo "usage: killed_run.sh --analyzer BIN --mkexport BIN --work DIR [--kills N] [-- ARGS]" >&2
  exit 2
}
gen_args=("$@")
[ ${#gen_args[@]} -gt 0 ] || gen_args=(--preset max)

fail() { echo "FAIL: $*" >&2; exit 1; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

rm -rf "$work"
mkdir -p "$work"
"$mkexport" "${gen_args[@]}" "$work/export" > /dev/null

# The whole run.
mkdir "$work/ref"
t0=$(now_ms)
"$analyzer" -o "$work/ref" "$work/export" > "$work/ref.console" 2> "$work/ref.err" ||
  fail "the whole run exited with $?: $(cat "$work/ref.err")"
t_whole=$(( $(now_ms) - t0 ))
[ -s "$work/ref.err" ] && fail "the whole run wrote to standard error: $(cat "$work/ref.err")"
base=$(cd "$work/ref" && ls)
[ "$(echo "$base" | wc -l)" = 1 ] || fail "expected one output directory, found: $base"
[ -z "$(cd "$work/ref/$base" && ls -A | grep '^\.' || true)" ] ||
  fail "a whole run left temporary files"

# Checksums of the reference files, by name; "stale" stands for the file
# a killed run may leave untouched in a filled directory.
declare -A want
while read -r sum name; do
  want[$name]=$sum
done < <(cd "$work/ref/$base" && find . -maxdepth 1 -type f -printf '%f\0' |
         xargs -0 md5sum | sed 's/  / /')
n_outputs=${#want[@]}
[ "$n_outputs" -gt 100 ] || fail "only $n_outputs outputs in the whole run"
stale_sum=$(printf 'stale\n' | md5sum | cut -d' ' -f1)
echo "whole run: $n_outputs files in ${t_whole} ms"

# Checks the output directory $1 of a killed run; $2 = 1 when it was filled
# with stale files first. Prints "whole stale temporary" counts.
check_dir() {
  local dir=$1 filled=$2 whole=0 stale=0 temps=0 name sum
  while IFS= read -r -d '' name; do
    if [[ $name == .* ]]; then
      [[ $name =~ ^\.(.+)\.tmp-[0-9]+-[0-9]+$ ]] ||
        fail "$dir/$name: neither an output nor a temporary file"
      [ -n "${want[${BASH_REMATCH[1]}]:-}" ] || fail "$dir/$name: temporary file of no output"
      temps=$((temps + 1))
    elif [ -z "${want[$name]:-}" ]; then
      fail "$dir/$name: not an output of the whole run"
    fi
  done < <(cd "$dir" && find . -mindepth 1 -maxdepth 1 -printf '%f\0')
  while read -r sum name; do
    if [ "$sum" = "${want[$name]}" ]; then
      whole=$((whole + 1))
    elif [ "$filled" = 1 ] && [ "$sum" = "$stale_sum" ]; then
      stale=$((stale + 1))
    else
      fail "$dir/$name is not the whole file ($(stat -c %s "$dir/$name") bytes," \
           "whole: $(stat -c %s "$work/ref/$base/$name"))"
    fi
  done < <(cd "$dir" && find . -maxdepth 1 -type f ! -name '.*' -printf '%f\0' |
           xargs -0 -r md5sum | sed 's/  / /')
  echo "$whole $stale $temps"
}

killed=0
mid=0
rerun=0
for ((i = 1; i <= kills; i++)); do
  out="$work/kill"
  rm -rf "$out"
  mkdir -p "$out"
  filled=$((i % 2))
  if [ "$filled" = 1 ]; then
    mkdir "$out/$base"
    for name in "${!want[@]}"; do
      printf 'stale\n' > "$out/$base/$name"
    done
  fi
  # From the first milliseconds to a little past the end of a whole run.
  delay_ms=$(( t_whole * i * i / (kills * kills) + 5 ))
  "$analyzer" -o "$out" "$work/export" > /dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid" 2> /dev/null || true
  rc=0
  { wait "$pid"; } 2> /dev/null || rc=$? # without the shell's "Killed" line
  if [ -d "$out/$base" ]; then
    read -r whole stale temps < <(check_dir "$out/$base" "$filled") || exit 1
  else
    whole=0 stale=0 temps=0
  fi
  echo "kill $i after ${delay_ms} ms (exit $rc, filled $filled): $whole whole," \
       "$stale stale, $temps temporary"
  if [ "$rc" = 137 ]; then
    killed=$((killed + 1))
    [ "$whole" -gt 0 ] && [ "$whole" -lt "$n_outputs" ] && mid=$((mid + 1))
  elif [ "$rc" = 0 ]; then
    [ "$whole" = "$n_outputs" ] && [ "$temps" = 0 ] || fail "a run that ended left $whole of $n_outputs"
  else
    fail "run $i exited with $rc"
  fi
  # A later run into the same directory writes every output whole (once,
  # after a kill that left some of each kind).
  if [ "$rc" = 137 ] && [ "$filled" = 1 ] && [ "$whole" -gt 0 ] && [ "$stale" -gt 0 ] &&
     [ "$rerun" = 0 ]; then
    rerun=1
    "$analyzer" -o "$out" "$work/export" > /dev/null 2> "$work/rerun.err" ||
      fail "the run after kill $i failed: $(cat "$work/rerun.err")"
    read -r whole stale temps < <(check_dir "$out/$base" 1) || exit 1
    [ "$whole" = "$n_outputs" ] || fail "after kill $i and a whole run: $whole of $n_outputs whole"
    [ "$temps" = 0 ] || fail "after kill $i and a whole run: $temps temporary files left"
  fi
done
rm -rf "$work/kill"
# The kills must have met the run in the middle, where files are being
# written, not only before or after it.
[ "$killed" -ge 3 ] || fail "only $killed of $kills runs were killed"
[ "$mid" -ge 2 ] || fail "only $mid runs were killed with part of their outputs written"
[ "$rerun" = 1 ] || fail "no killed run left whole and stale files to write again"
echo "ok: $killed runs killed, $mid of them in the middle of writing"
rm -rf "$work"
