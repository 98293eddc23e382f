#!/usr/bin/env bash
# The documentation's own checks beyond CTest's docs.code_blocks: the Python
# site (Sphinx with numpydoc and the example gallery, every example run) built
# with warnings as errors into build/docs/html, and the R code blocks of
# README.md and docs/*.md run against the R package that scripts/test-r.sh
# checked (or, without that, a fresh install into a temporary library).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-2}
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target pointproto pointproto_batch pointproto_cli >/dev/null
lib="$root/build/release/lib"
site="$root/hosts/python/docs"
rm -rf "$site/auto_examples" "$site/generated" "$root/build/docs"
echo "== the Python site"
env PYTHONPATH="$root/hosts/python" POINTPROTO_LIBRARY="$lib/libpointproto.so" \
  POINTPROTO_BATCH_LIBRARY="$lib/libpointproto_batch.so" MPLBACKEND=Agg PYTHONDONTWRITEBYTECODE=1 \
  timeout 600 /usr/bin/python3 -m sphinx -W --keep-going -q -j "$jobs" -b html -d "$root/build/docs/doctrees" \
  "$site" "$root/build/docs/html"
rm -rf "$site/auto_examples" "$site/generated"
echo "test-docs.sh: site in build/docs/html"
echo "== the R code blocks"
rlib="$root/build/r/check/pointproto.Rcheck"
tmp=""
if [ ! -f "$rlib/pointproto/DESCRIPTION" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  tarball=$(bash scripts/r-package.sh --no-install | tail -n 1)
  MAKEFLAGS="-j$jobs" R CMD INSTALL --library="$tmp" "$tarball" >"$tmp/install.log" 2>&1 ||
    { tail -n 30 "$tmp/install.log"; exit 1; }
  rlib="$tmp"
fi
timeout 900 /usr/bin/python3 -B tests/docs/run_blocks.py --languages r --r-library "$rlib" \
  --libdir "$lib" --bindir "$root/build/release/bin"
