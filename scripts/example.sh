#!/usr/bin/env bash
# The main job: set up, build the libraries, the pointproto command and the
# example program in release mode without the tests, then run the command on
# the shipped example data (a distance, a distance matrix and a prototype)
# and the example program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset example >/dev/null
cmake --build --preset example
pointproto=build/example/bin/pointproto
run() {
  echo
  echo "\$ pointproto $*"
  "$pointproto" "$@"
}
run distance --metric vp --shift-cost 2 examples/data/trials.txt --pair 1,3 --matching
run matrix --metric msu --unmatched-cost 2 examples/data/trials.txt
run matrix --metric stdist --insert-cost 5 --delete-cost 5 examples/data/cells.csv --format csv
run prototype --method vp --shift-cost 2 examples/data/trials.txt
run prototype --method marginal --insert-cost 5 --delete-cost 5 examples/data/cells.csv --matching
echo
echo "\$ pointproto_example examples/data"
./build/example/examples/pointproto_example examples/data
