#!/usr/bin/env bash
# The R package's test: assembles the package (scripts/r-package.sh), builds
# its tarball and runs R CMD check --as-cran --no-manual on it, which installs
# it into a temporary library, runs the examples of every help page and the
# tinytest suite, with the checks of a CRAN submission that need no network
# (the incoming checks' remote part and the clock check are off). Fails on
# any ERROR or WARNING in the check log; NOTEs are shown.
#
# The check of configure and cleanup for bashisms needs checkbashisms
# (Debian package devscripts, which scripts/setup.sh installs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if ! command -v checkbashisms >/dev/null 2>&1; then
  echo "test-r.sh: R CMD check --as-cran needs checkbashisms: apt-get install devscripts (scripts/setup.sh)" >&2
  exit 1
fi
tarball=$(bash scripts/r-package.sh --no-install | tail -n 1)
work="$root/build/r/check"
rm -rf "$work"
mkdir -p "$work"
cd "$work"
status=0
# The check runs without spatstat.geom too (a suggested package); the tests
# then leave out the spatstat inputs.
MAKEFLAGS="-j${R_BUILD_JOBS:-4}" _R_CHECK_FORCE_SUGGESTS_=false \
  _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=false \
  R CMD check --as-cran --no-manual "$tarball" || status=$?
log="$work/pointproto.Rcheck/00check.log"
if [ ! -f "$log" ]; then
  echo "test-r.sh: R CMD check wrote no log (exit status $status)" >&2
  exit 1
fi
problems=$(grep -E '\.\.\. *(ERROR|WARNING)$|^(ERROR|WARNING)' "$log" || true)
summary=$(grep -E '^Status:' "$log" || true)
case "$summary" in
  "") problems="$problems
the check did not finish (no Status line)" ;;
  *ERROR*|*WARNING*) problems="$problems
$summary" ;;
esac
grep -E '\.\.\. *NOTE$' "$log" || true
if [ -n "$problems" ] || [ "$status" -ne 0 ]; then
  echo "test-r.sh: R CMD check reported problems (exit status $status):" >&2
  echo "$problems" >&2
  for out in "$work"/pointproto.Rcheck/tests/*.Rout.fail; do
    [ -f "$out" ] && tail -n 40 "$out" >&2
  done
  exit 1
fi
echo "test-r.sh: R CMD check passed without ERROR or WARNING"
# The table of cases through every door again, R's included: the package the
# check installed, against the release build's libraries and command.
cd "$root"
R_LIBS="$work/pointproto.Rcheck${R_LIBS:+:$R_LIBS}" POINTPROTO_REQUIRED_DOORS=r \
  timeout 600 /usr/bin/python3 -B tests/hosts/cross_host_test.py
