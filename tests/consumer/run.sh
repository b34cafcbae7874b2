#!/usr/bin/env bash
# Installs the build tree BUILD_DIR into a temporary prefix, moves the prefix
# (the package files must not depend on where it was installed), and builds
# and runs consumer.c against it with pkg-config and with find_package, then
# against the source tree SOURCE_DIR with add_subdirectory.
# Usage: run.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build_dir=$1 source_dir=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() { "$@" || { echo "FAILED: $*" >&2; exit 1; }; }

cmake --install "$build_dir" --prefix "$work/installed" --component c >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix
libdir=$(cd "$prefix" && dirname "$(find . -name libkestrava.so)")
libdir=$prefix/${libdir#./}

# The library, its soname and the usual symlinks.
major=${version%%.*}
check test -f "$libdir/libkestrava.so.$version"
check test "$(readlink "$libdir/libkestrava.so.$major")" = "libkestrava.so.$version"
check test "$(readlink "$libdir/libkestrava.so")" = "libkestrava.so.$major"
check test "$(readelf -d "$libdir/libkestrava.so.$version" | grep -o 'Library soname: \[[^]]*\]')" \
  = "Library soname: [libkestrava.so.$major]"
check test -f "$prefix/include/kestrava.h"

# pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
check test "$(pkg-config --modversion kestrava)" = "$version"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror "$here/consumer.c" $(pkg-config --cflags --libs kestrava) \
  -o "$work/by-pkg-config"
LD_LIBRARY_PATH=$libdir "$work/by-pkg-config"

# find_package, with the exact version.
cmake -S "$here" -B "$work/by-find-package" -DCMAKE_PREFIX_PATH="$prefix" -DKESTRAVA_VERSION="$version" >/dev/null
cmake --build "$work/by-find-package" >/dev/null
"$work/by-find-package/consumer"

# add_subdirectory of the source tree.
cmake -S "$here" -B "$work/by-subdirectory" -DKESTRAVA_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$work/by-subdirectory" -j "$(nproc)" >/dev/null
"$work/by-subdirectory/consumer"
