#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, then builds and runs a tiny
# consumer against it twice: with pkg-config and with find_package. Also runs
# the installed command, which finds its library through its run path.
# Arguments: the build tree, the C compiler, the source folder of the consumer.
set -euo pipefail
build=$1 cc=$2 consumer=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name 'libpointproto.so.0' -print -quit)")
[ -n "$libdir" ] || { echo "libpointproto.so.0 not installed"; exit 1; }
for name in libpointproto.so libpointproto_batch.so libpointproto_batch.so.0; do
  [ -e "$libdir/$name" ] || { echo "$name not installed"; exit 1; }
done
[ "$(readelf -d "$libdir/libpointproto.so.0" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')" = libpointproto.so.0 ] ||
  { echo "wrong SONAME"; exit 1; }

# pkg-config, from the prefix as installed (the .pc files find their prefix).
export PKG_CONFIG_PATH=$libdir/pkgconfig
"$cc" -o "$work/consumer_pc" "$consumer/consumer.c" $(pkg-config --cflags --libs pointproto pointproto_batch)
readelf -d "$work/consumer_pc" | grep -q 'NEEDED.*\[libpointproto.so.0\]' ||
  { echo "consumer does not record libpointproto.so.0"; exit 1; }
LD_LIBRARY_PATH=$libdir "$work/consumer_pc"

# find_package.
cmake -S "$consumer" -B "$work/consumer_build" -G Ninja -DCMAKE_C_COMPILER="$cc" \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer_build" >/dev/null
"$work/consumer_build/consumer"

# The installed command.
if [ -x "$prefix/bin/pointproto" ]; then
  "$prefix/bin/pointproto" --version
fi
