#!/bin/sh
# cmake --install into a temporary prefix, then an outside program built on
# the installed library through pkg-config and through find_package(zul).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$1
src=$(cd "$(dirname "$0")" && pwd)
export ZUL_VERSION=$3
. "$src/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

for f in bin/tolvark bin/tolvark-dump bin/tolvark-view include/zul.h include/zul/pcemu.h \
  include/zul/machine.h include/zul/pcfacts.h lib/libzul.a lib/libzul.so \
  lib/libzul.so.1 lib/pkgconfig/zul.pc lib/cmake/zul/zulConfig.cmake \
  share/man/man1/tolvark.1.gz share/man/man1/tolvark-dump.1.gz \
  share/man/man1/tolvark-view.1.gz \
  share/man/man3/zul.3.gz; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
readelf -d "$prefix/lib/libzul.so" | grep -q 'SONAME.*\[libzul\.so\.1\]' ||
  fail "libzul.so has no SONAME libzul.so.1"

mkdir "$tmp/pc"
check_pkg_config "$prefix" "$src" "$tmp/pc"

# CMake: find_package(zul) from the prefix.
cmake -S "$src/outside" -B "$tmp/cm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="$OUTSIDE_FLAGS" \
  -DCMAKE_CXX_FLAGS="$OUTSIDE_FLAGS" >"$tmp/cmake.log" 2>&1 ||
  { cat "$tmp/cmake.log" >&2; fail "configuring the outside project"; }
cmake --build "$tmp/cm" >"$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log" >&2; fail "building the outside project"; }
readelf -d "$tmp/cm/hello_cpp" | grep -q 'NEEDED.*libzul\.so\.1' ||
  fail "zul::zul is not the shared library"
readelf -d "$tmp/cm/hello_static" | grep -q 'libzul' &&
  fail "zul::zul_static still needs libzul.so"
(cd "$tmp/cm" && expect_output "cursor 5 10" ./hello_c &&
  [ "$(cat hello.txt)" = "hello" ]) || fail "hello_c"
want="mode 1 cols 40 page 0 cursor 3 9 cell 1E48"
(cd "$tmp/cm" && expect_output "$want" ./hello_cpp &&
  expect_output "$want" ./hello_static) || fail "hello_cpp"

# The installed tool runs from there too.
mkdir "$tmp/run" && printf 'Hello_World\n' >"$tmp/run/cmds.txt"
(cd "$tmp/run" && detached "$prefix/bin/tolvark" >/dev/null) ||
  fail "installed tolvark"
expect_output "   0  len  12  Hello_World" "$prefix/bin/tolvark-dump" \
  "$tmp/run/cmds.dat"
echo "installed under a prefix; pkg-config and find_package(zul) work"
