#!/usr/bin/env bash
# Builds the thread test under ThreadSanitizer (the `tsan` preset) and runs
# it: several threads call every exported routine at once on shared inputs
# and must get the outputs of a single call, with no report.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${POINTPROTO_TSAN_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target threads_test
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" ctest --preset tsan -R '^Threads\.'
