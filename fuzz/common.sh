# Shared by run.sh and replay.sh: configures and builds the fuzz targets in
# their own build directory and replays committed inputs.
KV_FUZZ_TARGETS=(fuzz_analyzer fuzz_compare fuzz_idmgr fuzz_datapack fuzz_reports fuzz_inspect)
KV_FUZZ_BUILD=${KV_FUZZ_BUILD:-build-fuzz}

# Reports of the sanitizers end the process with an error; leaks count. A
# quarantine of 16 MB still holds freed memory for many analyser runs, while
# memory is reused soon enough that a run does not keep faulting in pages.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

kv_fuzz_build() {
  if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
    echo "fuzz: clang and clang++ are needed to build the fuzz targets" >&2
    return 1
  fi
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  # KV_FUZZ_SANITIZERS=undefined (with a build directory of its own) makes
  # targets that run two to three times as many inputs, for long rounds.
  CC=clang CXX=clang++ cmake -S . -B "$KV_FUZZ_BUILD" -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DKV_FUZZ_SANITIZERS=${KV_FUZZ_SANITIZERS:-address,undefined}" >/dev/null
  cmake --build "$KV_FUZZ_BUILD" -j"$jobs" --target fuzzers >/dev/null
}

# Runs every committed input of a target once (seeds and regression cases).
kv_fuzz_replay() {
  local target=$1 dir files=()
  for dir in fuzz/corpus/"$target" fuzz/regress/"$target"; do
    [ -d "$dir" ] || continue
    while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -type f -print0 | sort -z)
  done
  if [ ${#files[@]} -eq 0 ]; then
    echo "fuzz: $target: no committed inputs"
    return 0
  fi
  if "$KV_FUZZ_BUILD/fuzz/$target" -timeout=20 "${files[@]}" >"$KV_FUZZ_BUILD/$target.replay.log" 2>&1; then
    echo "fuzz: $target: ${#files[@]} inputs replayed"
  else
    echo "fuzz: $target: replay FAILED (log: $KV_FUZZ_BUILD/$target.replay.log)" >&2
    tail -n 40 "$KV_FUZZ_BUILD/$target.replay.log" >&2
    return 1
  fi
}
