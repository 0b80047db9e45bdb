#!/usr/bin/env bash
# Builds the fuzz targets and runs each once over its committed inputs:
# the seed corpus (fuzz/corpus/<target>) and the regression cases
# (fuzz/regress/<target>). Fails on any crash, sanitizer report or leak.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

kv_fuzz_build
status=0
for t in "${KV_FUZZ_TARGETS[@]}"; do
  kv_fuzz_replay "$t" || status=1
done
exit $status
