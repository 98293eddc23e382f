#!/usr/bin/env bash
# Assembles the R package pointproto into build/r/, builds its source tarball
# and installs it into R's library:
#
#   bash scripts/r-package.sh                 # assemble, build, install
#   bash scripts/r-package.sh --no-install    # assemble and build only
#   bash scripts/r-package.sh --library=DIR   # install into DIR instead
#
# The package's compiled code is the library's own sources: hosts/r/pointproto
# holds only the R code, the documentation, the tests and the glue (routine
# registration, distance matrices, optimal matching). Every .cpp file under
# src/ is copied into the package's src/ (flattened, named after its folder,
# for R compiles the files at the top of src/), and the tree of src/ with the
# headers of include/ into src/core/. Nothing assembled here is committed.
#
# Prints the path of the tarball on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

install=1
library=""
for arg in "$@"; do
  case "$arg" in
    --no-install) install=0 ;;
    --library=*) library="${arg#--library=}" ;;
    *) echo "r-package.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done

out="$root/build/r"
pkg="$out/pointproto"
rm -rf "$pkg"
mkdir -p "$out"
cp -r "$root/hosts/r/pointproto" "$pkg"

core="$pkg/src/core"
mkdir -p "$core"
cp "$root"/include/*.h "$core/"
# The library's tree keeps its folders under src/core (the sources include
# "distance/stdist.h" and the like, and a source with per-target vector
# kernels includes itself by its path).
(cd "$root/src" && find . \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 -I{} cp --parents {} "$core/")
# Sources are flattened: R compiles the .cpp files at the top of src/.
while IFS= read -r -d '' file; do
  rel=${file#./}
  cp "$root/src/$rel" "$pkg/src/lib_${rel//\//_}"
done < <(cd "$root/src" && find . -name '*.cpp' -print0 | sort -z)

# The package carries the library's version (from its header).
version=$(sed -n 's/^#define POINTPROTO_VERSION "\([0-9.]*\)"$/\1/p' "$root/include/pointproto.h")
if [ -n "$version" ]; then sed -i "s/^Version: .*/Version: $version/" "$pkg/DESCRIPTION"; fi

cd "$out"
rm -f pointproto_*.tar.gz
# The vignette is built (R installs the package to run it) when knitr and
# markdown are installed; without them the package goes without it, so
# that R CMD check does not miss its output.
if Rscript -e 'quit(status = !all(vapply(c("knitr", "markdown"), requireNamespace, NA, quietly = TRUE)))' \
     >/dev/null 2>&1; then
  MAKEFLAGS="-j${R_BUILD_JOBS:-4}" R CMD build pointproto >&2
else
  echo "r-package.sh: knitr or markdown missing: the package is built without its vignette" >&2
  rm -rf pointproto/vignettes
  sed -i '/^VignetteBuilder:/d' pointproto/DESCRIPTION
  R CMD build --no-build-vignettes pointproto >&2
fi
tarball=$(ls "$out"/pointproto_*.tar.gz)
if [ "$install" -eq 1 ]; then
  if [ -n "$library" ]; then
    mkdir -p "$library"
    MAKEFLAGS="-j${R_BUILD_JOBS:-4}" R CMD INSTALL --library="$library" "$tarball" >&2
  else
    MAKEFLAGS="-j${R_BUILD_JOBS:-4}" R CMD INSTALL "$tarball" >&2
  fi
fi
echo "$tarball"
