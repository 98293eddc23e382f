#!/usr/bin/env bash
# The Python package's tests: builds the libraries, installs the package into
# a throwaway folder (as scripts/python-package.sh installs it, with --target),
# checks that it imports from / with its own copy of the libraries, and runs
# the whole pytest suite against that installed copy, dask tests included.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
target=$(mktemp -d)
trap 'rm -rf "$target"' EXIT
bash scripts/python-package.sh --target "$target"
cd /
env -u POINTPROTO_LIBRARY -u POINTPROTO_BATCH_LIBRARY PYTHONPATH="$target" /usr/bin/python3 -c "
import pointproto, pointproto.raw as raw
assert pointproto.__file__.startswith('$target'), pointproto.__file__
assert raw.load()._name.startswith('$target'), raw.load()._name
print('pointproto', pointproto.__version__, 'from', pointproto.__file__)"
cd "$target"
env -u POINTPROTO_LIBRARY -u POINTPROTO_BATCH_LIBRARY PYTHONPATH="$target" POINTPROTO_TEST_INSTALLED="$target" MPLBACKEND=Agg \
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest -q -p no:cacheprovider "$repo/hosts/python/tests"
