#!/usr/bin/env bash
# Every test: set up, then build and run the whole suite in the release build
# and again under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Python package (pytest), the R package (R CMD check), the packages users
# install (sdist, wheel, R tarball, Debian packages), the thread-safety run
# and the bounded fuzz runs. Stops at the first stage that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
passed=0
times=()
for preset in release asan; do
  echo "== $preset"
  start=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
  passed=$((passed + 1))
  times+=("$preset $((SECONDS - start)) s")
done
for stage in scripts/test-python.sh scripts/test-r.sh scripts/test-packages.sh scripts/test-tsan.sh scripts/test-fuzz.sh; do
  echo "== $stage"
  start=$SECONDS
  bash "$stage"
  passed=$((passed + 1))
  times+=("$stage $((SECONDS - start)) s")
done
printf 'time: %s\n' "${times[@]}"
echo "stages: $passed passed, 0 failed"
