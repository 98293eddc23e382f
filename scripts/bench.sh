#!/usr/bin/env bash
# Builds the benchmark program and prints the plain/fast ratios of every
# workload. Extra arguments go to the benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target pointproto_bench
./build/bench/bench/pointproto_bench "$@"
