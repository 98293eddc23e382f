#!/usr/bin/env bash
# The packages users install, built and used as a user would, from folders
# outside the clone:
#
#   Debian  cmake --preset deb, cpack: libpointproto0, libpointproto-dev and
#           pointproto; their dependencies and contents; all three unpacked
#           into a throwaway root, a C consumer built against it with
#           pkg-config and with find_package, the command run from it.
#   Python  python3 -m build: the sdist (with the library's C++ sources) and
#           the wheel built from it; the sdist installed into a fresh venv
#           (pip builds it with CMake) and the quick start run; the wheel's
#           libraries need nothing beyond the C/C++ runtime and each other,
#           and the quick start runs from the wheel while the system's
#           Highway cannot be loaded (a private mount namespace binds
#           /dev/null over it: the loader would fail on it, not skip it).
#   R       scripts/r-package.sh --no-install: the source tarball, its
#           DESCRIPTION, its configure with and without Highway (R CMD check
#           --as-cran is scripts/test-r.sh), install.packages() of it from
#           another folder into a fresh library, and a distance from it.
#   Version the version of include/pointproto.h everywhere: the CMake package,
#           the pkg-config files, the command, the Debian packages, the sdist,
#           the wheel, pointproto.__version__ and the R package.
#
# JOBS sets the build's parallelism (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work" "$root/hosts/python/pointproto.egg-info"' EXIT
fail() { echo "test-packages.sh: $*" >&2; exit 1; }
version=$(sed -n 's/^#define POINTPROTO_VERSION "\([0-9.]*\)"$/\1/p' include/pointproto.h)
[ -n "$version" ] || fail "no POINTPROTO_VERSION in include/pointproto.h"
# The C and C++ run time every Linux system has; anything else a packaged
# file needs must come with it.
runtime='libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 ld-linux-x86-64.so.2'
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

echo "== Debian packages"
cmake --preset deb >/dev/null
cmake --build --preset deb -j "$jobs" >/dev/null
rm -f build/deb/packages/*.deb
cpack --preset deb >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
debs=$root/build/deb/packages
deb() { echo "$debs/$1_$version-1_amd64.deb"; }
for package in libpointproto0 libpointproto-dev pointproto; do
  [ -f "$(deb $package)" ] || fail "$(deb $package) was not made"
  [ "$(dpkg-deb -f "$(deb $package)" Version)" = "$version-1" ] || fail "$package: wrong version"
done
depends_of() { dpkg-deb -f "$(deb "$1")" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'; }
for dependency in libhwy1 libc6 libstdc++6; do
  depends_of libpointproto0 | grep -x >/dev/null "$dependency" || fail "libpointproto0 does not depend on $dependency"
done
for package in libpointproto-dev pointproto; do
  dpkg-deb -f "$(deb $package)" Depends | grep >/dev/null "libpointproto0 (= $version-1)" ||
    fail "$package does not depend on libpointproto0 (= $version-1)"
done
contents() { dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | grep -v '/$' | grep -v '^./usr/share/doc/' | sort | tr '\n' ' '; }
multiarch=usr/lib/x86_64-linux-gnu
expected="./$multiarch/libpointproto.so.0 ./$multiarch/libpointproto.so.$version ./$multiarch/libpointproto_batch.so.0 ./$multiarch/libpointproto_batch.so.$version "
[ "$(contents libpointproto0)" = "$expected" ] || fail "libpointproto0 holds: $(contents libpointproto0)"
[ "$(contents pointproto)" = "./usr/bin/pointproto " ] || fail "pointproto holds: $(contents pointproto)"
for file in usr/include/pointproto.h usr/include/pointproto_batch.h $multiarch/libpointproto.so \
            $multiarch/libpointproto_batch.so $multiarch/pkgconfig/pointproto.pc \
            $multiarch/pkgconfig/pointproto_batch.pc $multiarch/cmake/pointproto/pointprotoConfig.cmake; do
  contents libpointproto-dev | grep >/dev/null "\./$file " || fail "libpointproto-dev lacks $file"
done

sysroot=$work/root
for package in libpointproto0 libpointproto-dev pointproto; do dpkg-deb -x "$(deb $package)" "$sysroot"; done
consumer=$root/tests/install/consumer
mkdir -p "$work/consumer"
cd "$work/consumer"
# pkg-config sees the unpacked root only (PKG_CONFIG_LIBDIR replaces the
# system's folders); the .pc files find their prefix from where they lie.
export PKG_CONFIG_LIBDIR=$sysroot/$multiarch/pkgconfig
[ "$(pkg-config --modversion pointproto)" = "$version" ] || fail "pointproto.pc: wrong version"
[ "$(pkg-config --modversion pointproto_batch)" = "$version" ] || fail "pointproto_batch.pc: wrong version"
cc -o consumer_pc "$consumer/consumer.c" $(pkg-config --cflags --libs pointproto pointproto_batch)
unset PKG_CONFIG_LIBDIR
LD_LIBRARY_PATH=$sysroot/$multiarch ./consumer_pc
cmake -S "$consumer" -B cmake_build -G Ninja -DCMAKE_PREFIX_PATH="$sysroot/usr" >/dev/null
grep -q "^pointproto_DIR:PATH=$sysroot/" cmake_build/CMakeCache.txt || fail "find_package did not take the unpacked package"
grep -q "PACKAGE_VERSION \"$version\"" "$sysroot/$multiarch/cmake/pointproto/pointprotoConfigVersion.cmake" ||
  fail "pointprotoConfigVersion.cmake: wrong version"
cmake --build cmake_build >/dev/null
cmake_build/consumer
# The command finds its libraries in the root it was unpacked into.
command=$sysroot/usr/bin/pointproto
ldd "$command" | grep >/dev/null "libpointproto_batch.so.0 => $sysroot/" || fail "the command does not load the unpacked library"
[ "$("$command" --version)" = "pointproto $version" ] || fail "pointproto --version: $("$command" --version)"
printf '0 10\n10.25\n' > trains.txt
"$command" distance --metric vp trains.txt | grep >/dev/null '1\.25' || fail "pointproto distance: $("$command" distance --metric vp trains.txt)"
cd "$root"

echo "== Python sdist and wheel"
dist=$work/dist
CMAKE_BUILD_PARALLEL_LEVEL=$jobs /usr/bin/python3 -m build --no-isolation --outdir "$dist" hosts/python >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; fail "python3 -m build failed"; }
sdist=$dist/pointproto-$version.tar.gz
[ -f "$sdist" ] || fail "no $sdist"
listing=$(tar tzf "$sdist")
for file in libsrc/CMakeLists.txt libsrc/include/pointproto.h libsrc/include/pointproto_batch.h \
            libsrc/src/CMakeLists.txt libsrc/src/exports.txt pyproject.toml setup.py pointproto/__init__.py; do
  grep -qx "pointproto-$version/$file" <<<"$listing" || fail "the sdist lacks $file"
done
if [ -f LICENSE ]; then grep -qx "pointproto-$version/LICENSE" <<<"$listing" || fail "the sdist lacks LICENSE"; fi
wheels=("$dist"/pointproto-"$version"-py3-none-manylinux_*_x86_64.whl)
[ -f "${wheels[0]}" ] || fail "no py3-none-manylinux wheel: $(ls "$dist")"
wheel=${wheels[0]}

# The sdist, installed into a fresh venv from a folder outside the clone.
mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$work/venv/bin/pip" install --no-index --no-build-isolation --quiet \
  --disable-pip-version-check "$sdist" >"$work/pip.log" 2>&1 || { tail -n 40 "$work/pip.log"; fail "pip install of the sdist failed"; }
# The quick start, and where its code came from: the package's folder, its
# libraries, and the Highway mapped into the process.
cat > quickstart.py <<'EOF'
import sys
import numpy as np
import pointproto as pp

version, where = sys.argv[1], sys.argv[2]
d = pp.vp_distance([0.0, 10.0], [10.25], shift_cost=1)
assert d.distance == 1.25, d.distance
m = pp.pairwise_distances([[0.0, 10.0], [10.25], []], metric="vp", shift_cost=1)
assert np.array_equal(m, [[0, 1.25, 2], [1.25, 0, 1], [2, 1, 0]]), m
assert pp.__version__ == version, pp.__version__
assert pp.__file__.startswith(where), pp.__file__
mapped = {line.split()[-1] for line in open("/proc/self/maps") if ".so" in line}
ours = [path for path in mapped if "pointproto" in path.rsplit("/", 1)[-1] or "hwy" in path]
assert ours and all(path.startswith(where) for path in ours), sorted(mapped)
print("quick start:", pp.__version__, "from", pp.__file__)
EOF
env -u POINTPROTO_LIBRARY -u POINTPROTO_BATCH_LIBRARY -u PYTHONPATH "$work/venv/bin/python" quickstart.py "$version" "$work/venv/"

# The wheel: what its libraries need, and its tag.
unpacked=$work/wheel
mkdir -p "$unpacked"
(cd "$unpacked" && /usr/bin/python3 -m zipfile -e "$wheel" .)
grep -qx "Version: $version" "$unpacked/pointproto-$version.dist-info/METADATA" || fail "wheel METADATA: wrong version"
libs=$unpacked/pointproto/_libs
sonames=$(for f in "$libs"/*.so*; do readelf -d "$f" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; done)
for f in "$libs"/*.so*; do
  for name in $(needed "$f"); do
    case " $runtime $(echo $sonames) " in *" $name "*) ;; *) fail "$(basename "$f") needs $name, outside the wheel" ;; esac
    [ -e "$libs/$name" ] || case " $runtime " in *" $name "*) ;; *) fail "$name is not a file of the wheel" ;; esac
  done
  [ "$(readelf -d "$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')" = '$ORIGIN' ] || fail "$(basename "$f"): run path is not \$ORIGIN"
  ! readelf -d "$f" | grep >/dev/null '(RPATH)' || fail "$(basename "$f") has an RPATH"
done
# Built for the x86-64 baseline, the kernels carry AVX2 and AVX-512 versions
# (ymm and zmm registers) that Highway chooses between at run time.
for register in ymm zmm; do
  objdump -d --no-show-raw-insn "$libs/libpointproto.so" | grep >/dev/null "%$register" ||
    fail "libpointproto.so of the wheel has no $register code: the run-time dispatch is gone"
done
# The licences: the package's, and one for each library it carries.
[ -f "$unpacked/pointproto-$version.dist-info/LICENSE" ] || fail "the wheel lacks its LICENSE"
for f in "$libs"/*.so*; do
  case $(basename "$f") in libpointproto*) continue ;; esac
  stem=$(basename "$f"); stem=${stem%%-*}
  [ -s "$libs/$stem.copyright" ] || fail "the wheel carries $(basename "$f") without its licence"
done
# The tag names a glibc at least as new as every GLIBC_ version needed.
tag_glibc=$(basename "$wheel" | sed -n 's/.*manylinux_\([0-9]*_[0-9]*\)_x86_64\.whl/\1/p' | tr _ .)
need_glibc=$(for f in "$libs"/*.so*; do readelf -V -W "$f"; done | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n 1)
[ "$(printf '%s\n%s\n' "$need_glibc" "$tag_glibc" | sort -V | tail -n 1)" = "$tag_glibc" ] ||
  fail "the wheel is tagged glibc $tag_glibc but needs GLIBC_$need_glibc"
echo "wheel $(basename "$wheel"): needs GLIBC_$need_glibc and: $(for f in "$libs"/*.so*; do needed "$f"; done | sort -u | tr '\n' ' ')"

# The wheel's quick start where the system's Highway cannot be loaded.
hwy_files=$(ldconfig -p | awk '/libhwy/ {print $NF}' | xargs -r readlink -f | sort -u)
if [ "$(id -u)" = 0 ] && [ -n "$hwy_files" ] && unshare -m true 2>/dev/null; then
  # shellcheck disable=SC2016
  unshare -m bash -c '
    set -e
    for f in $1; do mount --bind /dev/null "$f"; done
    if /usr/bin/python3 -c "import ctypes; ctypes.CDLL(\"libhwy.so.1\")" 2>/dev/null; then
      echo "the system Highway still loads inside the namespace" >&2; exit 1
    fi
    for f in "$2"/pointproto/_libs/*.so*; do
      if ldd "$f" | grep >/dev/null "not found"; then ldd "$f" >&2; exit 1; fi
    done
    cd "$3"
    env -u POINTPROTO_LIBRARY -u POINTPROTO_BATCH_LIBRARY PYTHONPATH="$2" /usr/bin/python3 quickstart.py "$4" "$2/"
  ' hide "$hwy_files" "$unpacked" "$work/elsewhere" "$version" || fail "the wheel does not run without the system Highway"
  echo "the wheel runs with the system Highway hidden"
else
  echo "the wheel's run without the system Highway is left out (needs root, unshare -m and an installed libhwy)"
  (cd "$work/elsewhere" && env -u POINTPROTO_LIBRARY -u POINTPROTO_BATCH_LIBRARY PYTHONPATH="$unpacked" \
     /usr/bin/python3 quickstart.py "$version" "$unpacked/")
fi

echo "== R source package"
cd "$root"
tarball=$(bash scripts/r-package.sh --no-install 2>"$work/r.log" | tail -n 1) || { tail -n 20 "$work/r.log"; fail "r-package.sh failed"; }
[ "$(basename "$tarball")" = "pointproto_$version.tar.gz" ] || fail "R tarball $tarball"
tar xzf "$tarball" -C "$work"
grep -qx "Version: $version" "$work/pointproto/DESCRIPTION" || fail "R DESCRIPTION: wrong version"
# configure, where pkg-config finds no Highway: it stops and says what to install.
if (cd "$work/pointproto" && PKG_CONFIG_LIBDIR=$work/empty sh ./configure) >"$work/configure.log" 2>&1; then
  fail "the R package's configure succeeded without Highway"
fi
grep -q 'apt install libhwy-dev' "$work/configure.log" || { cat "$work/configure.log"; fail "configure does not say what to install"; }
(cd "$work/pointproto" && sh ./configure >/dev/null && grep -q -- '-lhwy' src/Makevars && sh ./cleanup && [ ! -e src/Makevars ]) ||
  fail "the R package's configure and cleanup"
# The documented install, from a folder outside the clone, into a fresh library.
mkdir -p "$work/rlib"
(cd "$work/elsewhere" && MAKEFLAGS="-j$jobs" Rscript -e "install.packages('$tarball', repos = NULL, lib = '$work/rlib')" \
   >"$work/rinstall.log" 2>&1) || { tail -n 30 "$work/rinstall.log"; fail "install.packages of the R tarball failed"; }
(cd "$work/elsewhere" && Rscript -e "
  library(pointproto, lib.loc = '$work/rlib')
  stopifnot(identical(as.character(packageVersion('pointproto')), '$version'),
            startsWith(find.package('pointproto'), '$work/rlib'),
            vpAlg(c(0, 10), 10.25)\$dist == 1.25)
  cat('R package', as.character(packageVersion('pointproto')), 'from', find.package('pointproto'), '\n')")

echo "test-packages.sh: version $version in the Debian packages, the CMake and pkg-config files, the command, the sdist, the wheel, pointproto.__version__ and the R package"
