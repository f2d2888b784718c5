#!/bin/sh
# -DZUL_TESTS=OFF in a fresh tree, as the manual's install steps give it,
# with GoogleTest and Google Benchmark out of CMake's sight: it configures,
# builds what is installed and nothing of the tests, the benchmarks or the
# DOS programs, and installs.
# Usage: notests_test.sh SOURCE_DIR
set -eu
srcdir=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
b="$tmp/build"
cmake -S "$srcdir" -B "$b" -G Ninja -DZUL_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$tmp/cmake.log" 2>&1 ||
  { cat "$tmp/cmake.log" >&2; fail "configuring with -DZUL_TESTS=OFF"; }
for option in ZUL_BENCH ZUL_DOS; do
  grep -q "^$option:BOOL=OFF\$" "$b/CMakeCache.txt" ||
    fail "-DZUL_TESTS=OFF leaves $option on"
done
cmake --build "$b" --parallel 4 >"$tmp/build.log" 2>&1 ||
  { tail -n 30 "$tmp/build.log" >&2; fail "building with -DZUL_TESTS=OFF"; }
for made in "$b/tests" "$b/bench" "$b/realmode"; do
  [ ! -e "$made" ] || fail "-DZUL_TESTS=OFF still makes $(basename "$made")/"
done
cmake --install "$b" --prefix "$tmp/prefix" >/dev/null ||
  fail "cmake --install after -DZUL_TESTS=OFF"
for f in bin/tolvark bin/tolvark-dump include/zul.h; do
  [ -e "$tmp/prefix/$f" ] || fail "$f is not installed"
done
[ -n "$(find "$tmp/prefix" -name libzul.so.1)" ] || fail "no libzul.so.1 installed"
echo "-DZUL_TESTS=OFF builds and installs without the tests' libraries"
