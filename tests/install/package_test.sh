#!/bin/sh
# cpack -G DEB from the build tree: the package's control fields, its
# contents unpacked into a temporary root (dpkg -x), the tool and the
# library run from there, and apt's own check that it would install.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$1
src=$(cd "$(dirname "$0")" && pwd)
export ZUL_VERSION=$3
. "$src/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$tmp"/out/tolvark_*.deb)
[ -f "$deb" ] || fail "no .deb made"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tolvark ] || fail "package name $(field Package)"
[ "$(field Version)" = "$ZUL_VERSION" ] || fail "version $(field Version)"
[ "$(field Section)" = devel ] || fail "section $(field Section)"
field Maintainer | grep -q '<.*@.*>' || fail "maintainer $(field Maintainer)"
field Description | grep -q 'Zenthra' || fail "no description"
# dpkg-shlibdeps found what the binaries need.
for dep in libc6 libstdc++6; do
  field Depends | grep -q "$dep" || fail "Depends lacks $dep: $(field Depends)"
done

field Recommends | grep -q 'libsdl2-2.0-0' ||
  fail "Recommends lacks SDL2, which sounds the speaker"

root="$tmp/root"
dpkg -x "$deb" "$root"
for f in usr/bin/tolvark usr/bin/tolvark-dump usr/bin/tolvark-view \
  usr/include/zul.h usr/include/zul/pcemu.h usr/lib/libzul.so.1 usr/lib/libzul.a \
  usr/lib/pkgconfig/zul.pc usr/share/man/man1/tolvark.1.gz \
  usr/share/man/man1/tolvark-view.1.gz \
  usr/share/man/man3/zul.3.gz; do
  [ -e "$root/$f" ] || fail "$f is not in the package"
done

# The tool from the unpacked root, and its round trip with the dump.
mkdir "$tmp/run"
printf 'Hello_World\r\n\r\nLine1\\nLine2\\a\r\nD:\\\\DOS\\x' >"$tmp/run/cmds.txt"
(cd "$tmp/run" && detached "$root/usr/bin/tolvark" >/dev/null) ||
  fail "tolvark from the package"
[ "$(wc -c <"$tmp/run/cmds.dat")" -eq 774 ] || fail "cmds.dat is not 774 bytes"
version=$(detached "$root/usr/bin/tolvark" --version | head -n 1)
[ "$version" = "tolvark (Zenthra Language File Compiler) $ZUL_VERSION" ] ||
  fail "tolvark --version printed '$version' first"
detached "$root/usr/bin/tolvark-dump" --text "$tmp/run/cmds.dat" \
  >"$tmp/back.txt" || fail "tolvark-dump from the package"
mkdir "$tmp/again" && cp "$tmp/back.txt" "$tmp/again/cmds.txt"
(cd "$tmp/again" && detached "$root/usr/bin/tolvark" >/dev/null)
cmp "$tmp/run/cmds.dat" "$tmp/again/cmds.dat" || fail "round trip differs"

# The library from the unpacked root: zul.pc finds its prefix itself.
mkdir "$tmp/pc"
check_pkg_config "$root/usr" "$src" "$tmp/pc"

# apt accepts it (simulated: nothing is installed).
if command -v apt-get >/dev/null 2>&1; then
  apt-get install -s "$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log" >&2; fail "apt-get install refuses the package"; }
fi
echo "$(basename "$deb"): $(wc -c <"$deb") bytes"
