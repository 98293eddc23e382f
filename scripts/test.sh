#!/usr/bin/env bash
# Every test: set up, then build and run the whole suite in the release build
# and again under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# host packages, the thread-safety run and the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
for preset in release asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
for stage in scripts/test-python.sh scripts/test-r.sh scripts/test-tsan.sh scripts/test-fuzz.sh; do
  if [ -f "$stage" ]; then
    echo "== $stage"
    bash "$stage"
  fi
done
