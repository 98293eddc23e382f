#!/usr/bin/env bash
# The main job: set up, build the library in release mode and run the example
# program on the shipped example data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target pointproto pointproto_example
./build/release/examples/pointproto_example examples/data
