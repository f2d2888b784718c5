#!/bin/sh
# merge_objects.sh OUT OBJCOPY CXX [FLAG...] -- OBJECT...: the library's
# objects as one relocatable object for libzul.a, in which every name the
# library does not export (hidden visibility) is local. A program that
# links the archive then sees only the library's interface, as with the
# shared library, and may use any other name for its own.
#
# The objects are linked by the C++ compiler driver with the build's own
# flags (FLAG...: the target, -m32, the linker), so that the link is for the
# target's architecture, and clang's link-time code is compiled there.
set -eu
out=$1
objcopy=$2
shift 2
cxx=$1
shift
flags=""
while [ "$1" != "--" ]; do
  flags="$flags $1"
  shift
done
shift
work="$out.parts"
lto=""
rm -rf "$work"
mkdir "$work"
i=0
for o in "$@"; do
  i=$((i + 1))
  # Numbered so that the link keeps their order (that of the static
  # constructors among them).
  part="$work/$(printf '%04d' "$i").o"
  if [ "$(head -c 4 "$o" | od -An -tx1 | tr -d ' \n')" = "4243c0de" ]; then
    # LLVM's intermediate code (clang's link-time optimisation): the
    # driver's link turns it into machine code (-flto: through the linker's
    # plugin where the linker is not lld).
    cp "$o" "$part"
    lto=-flto
  else
    # Machine code only: GCC's intermediate code beside it would be of use
    # to this very compiler alone.
    "$objcopy" -R '.gnu.lto_*' -R '.gnu.debuglto_*' "$o" "$part"
  fi
done
# shellcheck disable=SC2086
"$cxx" $flags $lto -r -nostdlib -o "$work/merged.o" "$work"/[0-9]*.o
# Local: the hidden names the library defines for itself. Weak ones stay:
# they are inline functions and template instances (the C++ library's
# among them) that a program has too, one copy of each kept; made local,
# the copy kept could be one that the rest of the program cannot see.
LC_ALL=C readelf -sW "$work/merged.o" |
  awk '$5 == "GLOBAL" && $6 == "HIDDEN" && $7 != "UND" { print $8 }' \
    >"$work/hidden"
"$objcopy" --localize-symbols="$work/hidden" "$work/merged.o" "$out"
rm -rf "$work"
