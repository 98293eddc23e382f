#!/usr/bin/env bash
# Builds the libraries (release preset) and installs the Python package that
# carries them, with Debian's pip, offline: afterwards `python3 -c "import
# pointproto"` works from any folder. Extra arguments go to pip (for example
# --user, or --target DIR for a throwaway install). PYTHON names another
# interpreter than Debian's /usr/bin/python3 (it needs pip, setuptools, numpy).
#
# The package is built as its sdist builds it (hosts/python/setup.py), but
# from the libraries of the release build (POINTPROTO_LIB_DIR) instead of a
# CMake build of its own; scripts/test-packages.sh builds the sdist and wheel.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-8}" --target pointproto pointproto_batch
# pip builds in the source folder; its build/ folder would keep stale copies.
rm -rf hosts/python/build
POINTPROTO_LIB_DIR="$(pwd)/build/release/lib" "${PYTHON:-/usr/bin/python3}" -m pip install --no-build-isolation --no-index --no-deps --break-system-packages \
  --disable-pip-version-check --root-user-action=ignore --quiet "$@" ./hosts/python
rm -rf hosts/python/build hosts/python/pointproto.egg-info
