#!/usr/bin/env bash
# Builds the fuzz targets, fuzzes each for a bounded time (first argument,
# seconds per target, default 60), as many at a time as there are cores,
# then replays the
# committed inputs. Working corpora and findings stay in the build
# directory: $KV_FUZZ_BUILD/work/<target> and $KV_FUZZ_BUILD/artifacts/<target>.
# A crash, hang, leak or sanitizer report makes the script fail; copy the
# artifact into fuzz/regress/<target>/ once its cause is fixed.
# Long rounds: KV_FUZZ_RUNS=N stops each target after N inputs, and
# KV_FUZZ_SANITIZERS=undefined KV_FUZZ_BUILD=build-fuzz-ub builds targets
# with UBSan alone, which run two to three times as many inputs a second.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

seconds=${1:-60}
kv_fuzz_build

# Fresh seeds from the sample-export generator, when it builds; the
# committed seeds are used in any case.
jobs=$(nproc 2>/dev/null || echo 2)
seeds="$KV_FUZZ_BUILD/seeds"
rm -rf "$seeds"
if cmake --build "$KV_FUZZ_BUILD" -j"$jobs" --target kelvora-mkexport >/dev/null 2>&1; then
  gen="$KV_FUZZ_BUILD/tools/mkexport/kelvora-mkexport"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  "$gen" -s 11 "$tmp/demo" >/dev/null
  "$gen" -p minimal -s 12 "$tmp/minimal" >/dev/null
  "$gen" --base-version 1 --odd-values --corrupt-images 3 -s 13 "$tmp/v1" >/dev/null
  for d in demo minimal v1; do
    "$KV_FUZZ_BUILD/fuzz/fuzz_mkseeds" "$tmp/$d" "$seeds" "$d"
  done
  # The comparison: each export against the same installation later.
  "$gen" -s 11 --later-by 60 "$tmp/demo-later" >/dev/null
  "$gen" -p minimal -s 12 --later-by 200 "$tmp/minimal-later" >/dev/null
  for d in demo minimal; do
    "$KV_FUZZ_BUILD/fuzz/fuzz_mkseeds" --pair "$tmp/$d" "$tmp/$d-later" "$seeds" "$d"
  done
else
  echo "fuzz: kelvora-mkexport did not build; fuzzing from the committed seeds only"
fi

# Per target: longest input worth trying.
declare -A max_len=([fuzz_analyzer]=131072 [fuzz_compare]=262144 [fuzz_idmgr]=1100 [fuzz_datapack]=1024
                    [fuzz_reports]=70000 [fuzz_inspect]=1024)
# One target per core at a time: each still fuzzes for the full time.
fuzz_one() {
  local t=$1 work="$KV_FUZZ_BUILD/work/$1" art="$KV_FUZZ_BUILD/artifacts/$1"
  mkdir -p "$work" "$art"
  for src in fuzz/corpus/"$t" fuzz/regress/"$t" "$seeds/$t"; do
    [ -d "$src" ] && find "$src" -type f -exec cp -n -t "$work" {} +
  done
  local runs=()
  # KV_FUZZ_RUNS=N ends each target after N inputs (or SECONDS, if sooner).
  [ -n "${KV_FUZZ_RUNS:-}" ] && runs=(-runs="$KV_FUZZ_RUNS")
  "$KV_FUZZ_BUILD/fuzz/$t" -max_total_time="$seconds" "${runs[@]}" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$art/" "$work" \
    >"$KV_FUZZ_BUILD/$t.log" 2>&1
}

status=0
declare -A pids=()
for t in "${KV_FUZZ_TARGETS[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    sleep 1
  done
  echo "fuzz: $t for ${seconds}s"
  fuzz_one "$t" &
  pids[$t]=$!
done
for t in "${KV_FUZZ_TARGETS[@]}"; do
  if wait "${pids[$t]}"; then
    echo "fuzz: $t done"
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^#[0-9]+ +DONE' "$KV_FUZZ_BUILD/$t.log" || true
  else
    echo "fuzz: $t FOUND A FAULT (log: $KV_FUZZ_BUILD/$t.log, input in $KV_FUZZ_BUILD/artifacts/$t)" >&2
    grep -E 'ERROR|SUMMARY|Test unit written|==[0-9]+==' "$KV_FUZZ_BUILD/$t.log" | head -n 20 >&2
    status=1
  fi
done

for t in "${KV_FUZZ_TARGETS[@]}"; do
  kv_fuzz_replay "$t" || status=1
done
exit $status
