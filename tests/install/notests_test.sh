#!/bin/sh
# -DZUL_TESTS=OFF in a fresh tree, as the manual's install steps give it,
# with GoogleTest and Google Benchmark out of CMake's sight: it configures,
# builds what is installed and nothing of the tests, the benchmarks or the
# DOS test programs, and installs; the DOS kit is built and installed all
# the same where g++ -m16 can build.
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
grep -q "^ZUL_BENCH:BOOL=OFF\$" "$b/CMakeCache.txt" ||
  fail "-DZUL_TESTS=OFF leaves ZUL_BENCH on"
grep -q "^ZUL_DOS:BOOL=ON\$" "$b/CMakeCache.txt" ||
  fail "-DZUL_TESTS=OFF turns ZUL_DOS off: the DOS kit would not be installed"
cmake --build "$b" --parallel 4 >"$tmp/build.log" 2>&1 ||
  { tail -n 30 "$tmp/build.log" >&2; fail "building with -DZUL_TESTS=OFF"; }
for made in "$b/tests" "$b/bench" "$b/realmode/tests"; do
  [ ! -e "$made" ] || fail "-DZUL_TESTS=OFF still makes ${made#"$b"/}/"
done
cmake --install "$b" --prefix "$tmp/prefix" >/dev/null ||
  fail "cmake --install after -DZUL_TESTS=OFF"
for f in bin/tolvark bin/tolvark-dump include/zul.h; do
  [ -e "$tmp/prefix/$f" ] || fail "$f is not installed"
done
[ -n "$(find "$tmp/prefix" -name libzul.so.1)" ] || fail "no libzul.so.1 installed"
if g++ -m16 -march=i386 -ffreestanding -std=c++20 -x c++ -c /dev/null \
  -o "$tmp/probe.o" 2>/dev/null; then
  for f in bin/zul-dos-cc lib/zul-dos/libzul.a lib/zul-dos/librealmode.a \
    lib/zul-dos/com.ld lib/zul-dos/include/stdio.h \
    lib/zul-dos/include/zul/machine.h share/zul/toolchain-dos.cmake; do
    [ -e "$tmp/prefix/$f" ] || fail "$f (the DOS kit) is not installed"
  done
  grep -q "DOS kit" "$tmp/cmake.log" &&
    fail "configure says there is no DOS kit: $(grep 'DOS kit' "$tmp/cmake.log")"
else
  grep -q "no DOS kit" "$tmp/cmake.log" ||
    fail "configure does not say that it builds no DOS kit"
fi
echo "-DZUL_TESTS=OFF builds and installs without the tests' libraries"
