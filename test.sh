#!/usr/bin/env bash
# Builds everything and runs every test, with warnings as errors. Without
# arguments in the Release configuration only (a few minutes); with --all in
# each configuration of CMakePresets.json that this machine can build (what
# CI runs):
#   release        GCC, Release (build-release/)
#   asan           AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/)
#   tsan           ThreadSanitizer (build-tsan/): long logs are formatted on
#                  several threads, and the reports run beside the tree
#                  (both built with clang when it and its sanitizer runtime
#                  are installed, with GCC otherwise or when
#                  KV_SANITIZER_GCC=1; clang's warnings are errors there)
#   windows        MinGW-w64 cross build (build-windows/), its tests run
#                  under Wine, when both are installed
# Every configuration also replays the fuzz targets' committed inputs
# (ctest's fuzz.replay.* tests); fuzz/run.sh fuzzes with clang's libFuzzer.
# KV_PRESETS="release asan" ./test.sh runs only the named configurations;
# clang-release (clang, Release, digits without SSE2) is built only when
# named, since every build's tests check both ways of making digits.
set -euo pipefail
all=0
case "${1:-}" in
--all) all=1 ;;
"") ;;
*) echo "usage: ./test.sh [--all]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# clang's runtime library for a sanitizer preset; empty when not installed.
clang_rt() {
  local lib=asan
  [ "$1" = tsan ] && lib=tsan
  ls "$(clang -print-resource-dir 2>/dev/null)"/lib/linux/libclang_rt."$lib"-x86_64.a 2>/dev/null || true
}

presets=${KV_PRESETS:-}
if [ -z "$presets" ] && [ $all = 0 ]; then
  presets=release
elif [ -z "$presets" ]; then
  presets="release asan tsan"
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
    presets+=" windows"
  else
    echo "test.sh: no Windows build (needs MinGW-w64 and Wine)"
  fi
fi

# Ninja where it is installed: it keeps both processors busy across targets
# where make waits at each directory. A build directory keeps the generator
# it was made with.
generator_for() {
  local cache=$1/CMakeCache.txt
  if [ -f "$cache" ]; then
    sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache"
  elif command -v ninja >/dev/null; then
    echo Ninja
  fi
}

start_all=$SECONDS
# The whole tree keeps one layout (.clang-format), checked by --all where
# clang-format is installed.
if [ $all = 1 ] && command -v clang-format >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
  echo "=== format"
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi
for p in $presets; do
  echo "=== $p"
  start=$SECONDS
  extra=()
  # The sanitizer builds with clang where it is installed: it compiles this
  # code in two thirds of GCC's time, and GCC is tested in the Release and
  # Windows builds.
  if { [ "$p" = asan ] || [ "$p" = tsan ]; } && [ -z "${KV_SANITIZER_GCC:-}" ] &&
     command -v clang++ >/dev/null && [ -n "$(clang_rt "$p")" ]; then
    extra=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fi
  dir=$(sed -n "/\"name\": \"$p\"/,/binaryDir/s/.*\"binaryDir\": \"\${sourceDir}\/\([^\"]*\)\".*/\1/p" CMakePresets.json | head -n 1)
  gen=$(generator_for "${dir:-build-$p}")
  if [ -n "$gen" ]; then
    extra+=(-G "$gen")
  fi
  cmake --preset "$p" "${extra[@]}" >/dev/null
  cmake --build --preset "$p" -j"$jobs"
  if [ "$p" = windows ]; then
    # The tests' own Wine prefix (see cmake/mingw-w64-x86_64.cmake), made
    # before the tests start, and one Wine server kept running for all of
    # them: a program then starts in a fraction of a second instead of
    # seconds. The server is stopped afterwards.
    export WINEDEBUG=-all WINEPREFIX="$PWD/build-windows/wineprefix"
    mkdir -p "$WINEPREFIX"
    wineserver -p
    trap 'wineserver -k || true' EXIT
    # Wine's services start here and keep running: not on our output.
    wine cmd /c exit > build-windows/wine-setup.log 2>&1 < /dev/null
    # Once in a long while Wine ends a program as it starts, before it has
    # run a line of ours (no output, a few hundredths of a second): such a
    # test runs once more. A test that fails in its own code fails twice.
    ctest --preset "$p" -j"$jobs" --repeat until-pass:2
    wineserver -k || true
    trap - EXIT
  else
    ctest --preset "$p" -j"$jobs"
  fi
  echo "=== $p: built and tested in $((SECONDS - start)) s"
done

echo "All tests passed ($((SECONDS - start_all)) s)."
