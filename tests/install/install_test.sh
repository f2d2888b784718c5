#!/bin/sh
# cmake --install into a temporary prefix, then outside programs built on
# the installed library through pkg-config and through find_package(zul).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION LIBDIR
set -eu
build=$1
src=$(cd "$(dirname "$0")" && pwd)
export ZUL_VERSION=$3
lib=$4
. "$src/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"

for f in bin/tolvark bin/tolvark-dump bin/tolvark-po bin/tolvark-view \
  include/zul.h \
  include/zul/pcemu.h include/zul/machine.h include/zul/pcfacts.h \
  "$lib/libzul.a" "$lib/libzul.so" "$lib/libzul.so.1" \
  "$lib/pkgconfig/zul.pc" "$lib/cmake/zul/zulConfig.cmake" \
  share/man/man1/tolvark.1.gz share/man/man1/tolvark-dump.1.gz \
  share/man/man1/tolvark-po.1.gz \
  share/man/man1/tolvark-view.1.gz share/man/man3/zul.3.gz; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
readelf -d "$prefix/$lib/libzul.so" | grep -q 'SONAME.*\[libzul\.so\.1\]' ||
  fail "libzul.so has no SONAME libzul.so.1"
# zul.pc names the prefix installed into, plainly.
grep -qx "prefix=$prefix" "$prefix/$lib/pkgconfig/zul.pc" ||
  fail "zul.pc: $(grep '^prefix=' "$prefix/$lib/pkgconfig/zul.pc"), not prefix=$prefix"

mkdir "$tmp/pc" "$tmp/cm"
check_pkg_config "$prefix/$lib/pkgconfig" "" "$src" "$tmp/pc"
check_cmake "$prefix" "$src" "$tmp/cm"

# The installed tool runs from there too.
mkdir "$tmp/run" && printf 'Hello_World\n' >"$tmp/run/cmds.txt"
(cd "$tmp/run" && detached "$prefix/bin/tolvark" >/dev/null) ||
  fail "installed tolvark"
expect_output "   0  len  12  Hello_World" "$prefix/bin/tolvark-dump" \
  "$tmp/run/cmds.dat"

# Uninstalling as the manual says: what the install wrote goes away.
(cd "$build" && xargs rm -f <install_manifest.txt) || fail "xargs rm"
left=$(find "$prefix" ! -type d | head -n 1)
[ -z "$left" ] || fail "left after xargs rm < install_manifest.txt: $left"
echo "installed under a prefix; pkg-config and find_package(zul) work"
