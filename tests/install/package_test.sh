#!/bin/sh
# cpack -G DEB from the build tree: the three packages' control fields and
# contents, the packages unpacked into a temporary root (dpkg -x), the tool
# and the library used from there, and apt's own check that they would
# install.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION LIBDIR ARCH
# (ARCH: the Debian architecture the build is for.)
set -eu
build=$1
src=$(cd "$(dirname "$0")" && pwd)
export ZUL_VERSION=$3
lib=$4
kit=${6:-nodos}
. "$src/common.sh"
packages="libzul1 libzul-dev tolvark"
[ "$kit" = dos ] && packages="$packages libzul-dos-dev"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
  { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB"; }
arch=$5
for p in $packages; do
  [ -f "$tmp/out/${p}_${ZUL_VERSION}_$arch.deb" ] ||
    fail "no ${p}_${ZUL_VERSION}_$arch.deb made: $(ls "$tmp/out")"
done
deb() { echo "$tmp/out/${1}_${ZUL_VERSION}_$arch.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }

# Package, field, what it must hold (a grep pattern).
while read -r p name want; do
  got=$(field "$p" "$name")
  printf '%s\n' "$got" | grep -q -- "$want" ||
    fail "$p: $name is '$got', lacks '$want'"
done <<FIELDS
libzul1 Version ^$ZUL_VERSION\$
libzul1 Section ^libs\$
libzul1 Multi-Arch ^same\$
libzul1 Depends libc6
libzul1 Depends libpng16
libzul1 Recommends libsdl2-2.0-0
libzul1 Suggests console-data
libzul1 Maintainer <.*@.*>
libzul1 Description Zenthra
libzul-dev Section ^libdevel\$
libzul-dev Multi-Arch ^same\$
libzul-dev Depends libzul1 (= $ZUL_VERSION)
libzul-dev Depends libpng-dev
libzul-dev Depends zlib1g-dev
libzul-dev Depends libstdc++
tolvark Section ^devel\$
tolvark Multi-Arch ^foreign\$
tolvark Depends libc6
FIELDS
[ -z "$(field tolvark Depends | grep libzul || true)" ] ||
  fail "tolvark depends on the library: $(field tolvark Depends)"

if [ "$kit" = dos ]; then
  while read -r name want; do
    got=$(field libzul-dos-dev "$name")
    printf '%s\n' "$got" | grep -q -- "$want" ||
      fail "libzul-dos-dev: $name is '$got', lacks '$want'"
  done <<FIELDS
Section ^libdevel\$
Multi-Arch ^foreign\$
Depends g++-multilib
Depends binutils
Description DOS
FIELDS
fi

# What lies where: each file in one package.
for p in $packages; do
  dpkg-deb -c "$(deb "$p")" >"$tmp/$p.contents"
done
: >"$tmp/dos.files"
[ "$kit" = dos ] && cat >"$tmp/dos.files" <<FILES
libzul-dos-dev bin/zul-dos-cc
libzul-dos-dev lib/zul-dos/libzul.a
libzul-dos-dev lib/zul-dos/librealmode.a
libzul-dos-dev lib/zul-dos/com.ld
libzul-dos-dev lib/zul-dos/include/stdio.h
libzul-dos-dev lib/zul-dos/include/zul.h
libzul-dos-dev lib/zul-dos/include/zul/machine.h
libzul-dos-dev lib/zul-dos/cmake/zulConfig.cmake
libzul-dos-dev share/zul/toolchain-dos.cmake
libzul-dos-dev share/man/man1/zul-dos-cc.1.gz
libzul-dos-dev share/doc/libzul-dos-dev/copyright
libzul-dos-dev share/doc/libzul-dos-dev/dos.md
FILES
while read -r p f; do
  [ -n "$p" ] || continue # the DOS kit's line, in a build without it
  grep -q " \./usr/$f\( \|$\)" "$tmp/$p.contents" ||
    fail "usr/$f is not in $p"
  for other in $packages; do
    [ "$other" = "$p" ] && continue
    grep -q " \./usr/$f\( \|$\)" "$tmp/$other.contents" &&
      fail "usr/$f is in $other as well as in $p"
  done
done <<FILES
libzul1 $lib/libzul.so.1
libzul1 $lib/libzul.so.$ZUL_VERSION
libzul1 share/doc/libzul1/copyright
libzul1 share/lintian/overrides/libzul1
libzul-dev $lib/libzul.so
libzul-dev $lib/libzul.a
libzul-dev $lib/pkgconfig/zul.pc
libzul-dev $lib/cmake/zul/zulConfig.cmake
libzul-dev include/zul.h
libzul-dev include/zul/pcemu.h
libzul-dev share/man/man3/zul.3.gz
libzul-dev share/doc/libzul-dev/copyright
libzul-dev share/doc/libzul-dev/porting.md
libzul-dev share/doc/libzul-dev/examples/showmsg.c
tolvark bin/tolvark
tolvark bin/tolvark-dump
tolvark bin/tolvark-po
tolvark bin/tolvark-view
tolvark share/man/man1/tolvark-po.1.gz
tolvark share/man/man1/tolvark-view.1.gz
tolvark share/man/man1/tolvark.1.gz
tolvark share/doc/tolvark/copyright
$(cat "$tmp/dos.files")
FILES

# The shared library's package: shlibs, symbols and the ldconfig trigger,
# no maintainer scripts.
controls=$(dpkg-deb --ctrl-tarfile "$(deb libzul1)" | tar -t | sed 's|^\./||' |
  grep -v '^$' | sort | tr '\n' ' ')
[ "$controls" = "control md5sums shlibs symbols triggers " ] ||
  fail "libzul1's control files are: $controls"
for p in $packages; do
  [ "$p" = libzul1 ] && continue
  controls=$(dpkg-deb --ctrl-tarfile "$(deb "$p")" | tar -t)
  case $controls in
    *inst* | *rm*) fail "$p has maintainer scripts: $controls" ;;
  esac
done

root="$tmp/root"
for p in $packages; do dpkg -x "$(deb "$p")" "$root"; done

# The symbols file lists exactly what the library exports.
mkdir -p "$tmp/gs/debian" && : >"$tmp/gs/debian/control"
dpkg-deb -e "$(deb libzul1)" "$tmp/ctl"
(cd "$tmp/gs" && dpkg-gensymbols -a"$arch" -v"$ZUL_VERSION" -plibzul1 \
  -e"$root/usr/$lib/libzul.so.$ZUL_VERSION" -I"$tmp/ctl/symbols" \
  -O/dev/null -c4 >"$tmp/gs.log" 2>&1) ||
  { cat "$tmp/gs.log" >&2; fail "the symbols file and the library differ"; }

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

# zul.pc's paths are the system's own, which pkg-config leaves out.
pcdir="$root/usr/$lib/pkgconfig"
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs zul | sed 's/ *$//')
[ "$flags" = "-lzul" ] ||
  fail "pkg-config --cflags --libs zul under /usr gives '$flags', not '-lzul'"

# The library from the unpacked root, the root as pkg-config's sysroot.
mkdir "$tmp/pc" "$tmp/cm"
check_pkg_config "$pcdir" "$root" "$src" "$tmp/pc"
check_cmake "$root/usr" "$src" "$tmp/cm"

# The DOS kit from the unpacked root: zul-dos-cc finds the kit beside
# itself, and a CMake project under the toolchain file makes the same
# program.
if [ "$kit" = dos ]; then
  mkdir "$tmp/dos"
  (cd "$tmp/dos" && "$root/usr/bin/zul-dos-cc" -Os -o SHOWMSG.COM \
    "$root/usr/share/doc/libzul-dev/examples/showmsg.c") ||
    fail "zul-dos-cc from the package"
  [ "$("$root/usr/bin/zul-dos-cc" --print-kit)" = "$root/usr/lib/zul-dos" ] ||
    fail "zul-dos-cc from the package uses $("$root/usr/bin/zul-dos-cc" --print-kit)"
  mkdir "$tmp/dos/project"
  cp "$root/usr/share/doc/libzul-dev/examples/showmsg.c" "$tmp/dos/project/"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(showmsg C)' \
    'find_package(zul 1.0 REQUIRED)' 'add_executable(showmsg showmsg.c)' \
    'target_link_libraries(showmsg PRIVATE zul::zul)' \
    >"$tmp/dos/project/CMakeLists.txt"
  cmake -S "$tmp/dos/project" -B "$tmp/dos/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=MinSizeRel \
    --toolchain "$root/usr/share/zul/toolchain-dos.cmake" \
    >"$tmp/dos/cmake.log" 2>&1 &&
    cmake --build "$tmp/dos/build" >>"$tmp/dos/cmake.log" 2>&1 ||
    { cat "$tmp/dos/cmake.log" >&2; fail "the toolchain file from the package"; }
  cmp "$tmp/dos/SHOWMSG.COM" "$tmp/dos/build/showmsg.com" ||
    fail "zul-dos-cc and the toolchain file make different programs"
fi

# apt accepts them (simulated: nothing is installed), where they are of an
# architecture this machine's dpkg takes.
if command -v apt-get >/dev/null 2>&1 &&
  { [ "$arch" = "$(dpkg --print-architecture)" ] ||
    dpkg --print-foreign-architectures | grep -qx "$arch"; }; then
  debs=""
  for p in $packages; do debs="$debs $(deb "$p")"; done
  # shellcheck disable=SC2086
  apt-get install -s $debs >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log" >&2; fail "apt-get install refuses the packages"; }
fi
for p in $packages; do
  echo "$(basename "$(deb "$p")"): $(wc -c <"$(deb "$p")") bytes"
done
