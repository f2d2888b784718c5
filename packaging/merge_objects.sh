#!/bin/sh
# merge_objects.sh OUT LD OBJCOPY OBJECT...: the library's objects as one
# relocatable object for libzul.a, in which every name the library does not
# export (hidden visibility) is local. A program that links the archive
# then sees only the library's interface, as with the shared library, and
# may use any other name for its own.
set -eu
out=$1
ld=$2
objcopy=$3
shift 3
work="$out.parts"
rm -rf "$work"
mkdir "$work"
# Machine code only: the link-time optimiser's intermediate code would be
# of use to this very compiler alone.
i=0
for o in "$@"; do
  i=$((i + 1))
  # Numbered so that the link keeps their order (that of the static
  # constructors among them).
  "$objcopy" -R '.gnu.lto_*' -R '.gnu.debuglto_*' "$o" \
    "$work/$(printf '%04d' "$i").o"
done
"$ld" -r -o "$work/merged.o" "$work"/*.o
"$objcopy" --localize-hidden "$work/merged.o" "$out"
rm -rf "$work"
