#!/bin/sh
# What the libraries export, against what the public headers declare: the
# functions and variables of zul.h, the machine seam of machine.h, and the
# functions of pcemu.h's namespace pcemu. libzul.so must export those and
# nothing else, each under the version node ZUL_1.0; libzul.a must define
# nothing else outside (the C++ library's shared instances aside).
# Usage: symbols_test.sh LIBZUL_SO LIBZUL_A ZUL_H MACHINE_H PCEMU_H
set -eu
so=$1
archive=$2
zul_h=$3
machine_h=$4
pcemu_h=$5
src=$(cd "$(dirname "$0")" && pwd)
. "$src/common.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Declarations at the start of a line: "type name(" and "extern type name;".
c_names() {
  sed -n -E -e 's/^[a-z_0-9]+[ *]+([a-z_0-9]+)\(.*/\1/p' \
    -e 's/^extern [a-z_0-9]+ ([a-z_0-9]+);.*/\1/p' "$1"
}
{
  c_names "$zul_h"
  c_names "$machine_h"
  # The namespace's functions: declarations at the start of a line, not
  # the inline ones.
  sed -n '/^namespace pcemu {/,/^}  \/\/ namespace pcemu/p' "$pcemu_h" |
    grep -v -E '^(constexpr|inline|using|namespace|struct|//|#| )' |
    sed -n -E 's/^.*[ *&]([a-z_0-9]+)\(.*/pcemu::\1/p'
} | LC_ALL=C sort -u >"$tmp/declared"
[ "$(wc -l <"$tmp/declared")" -gt 60 ] ||
  fail "found only $(wc -l <"$tmp/declared") declarations in the headers"

# A demangled name without its parameters: pcemu::cell(unsigned char, ...)
# and pcemu::page_text[abi:cxx11](...) are pcemu::cell and pcemu::page_text.
bare() { c++filt | sed -E 's/(\[abi:[^]]*\])?\(.*$//'; }

# compare WHAT FILE: the names in FILE against the declared ones.
compare() {
  extra=$(LC_ALL=C comm -13 "$tmp/declared" "$2" | head -n 1)
  missing=$(LC_ALL=C comm -23 "$tmp/declared" "$2" | head -n 1)
  [ -z "$extra" ] || fail "$1 has $extra, which no public header declares"
  [ -z "$missing" ] || fail "$1 lacks $missing, which a public header declares"
}

# libzul.so: defined dynamic symbols, each name@@ZUL_1.0; the version node
# itself is an absolute symbol.
nm -D --defined-only "$so" >"$tmp/dyn"
unversioned=$(grep -v -E ' [A-Za-z] [^ ]+@@ZUL_1\.0$' "$tmp/dyn" |
  grep -v ' A ZUL_1\.0$' | head -n 1 || true)
[ -z "$unversioned" ] || fail "libzul.so exports '$unversioned' outside ZUL_1.0"
grep -v ' A ZUL_1\.0$' "$tmp/dyn" | sed -E 's/^[^ ]* [A-Za-z] //; s/@@.*$//' |
  bare | LC_ALL=C sort -u >"$tmp/exported"
compare libzul.so "$tmp/exported"

# libzul.a: strong global definitions (weak ones are the C++ library's
# template instances, which every program that uses them has too; the
# sanitizers add their own to an instrumented build).
nm -g --defined-only "$archive" | sed -n -E 's/^[0-9a-f]+ [TDBR] //p' |
  grep -v -E '^__(odr_asan|asan|ubsan|sancov)' | bare |
  LC_ALL=C sort -u >"$tmp/archived"
compare libzul.a "$tmp/archived"
echo "libzul.so and libzul.a: $(wc -l <"$tmp/declared") names, all declared"
