# Shared by the install tests: failing with a reason, running a program
# without a terminal (it would clear the developer's), checking output.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs "$@" in its own session, with no controlling terminal.
detached() {
  setsid -w "$@" </dev/null
}

# expect_output WANT CMD...: runs CMD and compares its standard output.
expect_output() {
  want=$1
  shift
  got=$(detached "$@") || fail "$* ended with status $?"
  [ "$got" = "$want" ] || fail "$*: printed '$got', not '$want'"
}

# Builds and runs hello.c against the library under PREFIX through
# pkg-config, shared and static. Extra compiler flags in $OUTSIDE_FLAGS.
check_pkg_config() {
  prefix=$1
  src=$2
  work=$3
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  pkg-config --exists zul || fail "pkg-config finds no zul under $prefix"
  [ "$(pkg-config --modversion zul)" = "$ZUL_VERSION" ] ||
    fail "pkg-config says version $(pkg-config --modversion zul)"
  libdir=$(pkg-config --variable=libdir zul)
  [ -f "$libdir/libzul.so.1" ] || fail "libdir $libdir holds no libzul.so.1"

  # shellcheck disable=SC2046,SC2086
  cc $OUTSIDE_FLAGS -o "$work/hello_pc" "$src/hello.c" \
    $(pkg-config --cflags --libs zul) || fail "cc through pkg-config"
  readelf -d "$work/hello_pc" | grep -q 'NEEDED.*libzul\.so\.1' ||
    fail "hello_pc does not use libzul.so.1"
  (cd "$work" && rm -f hello.txt &&
    LD_LIBRARY_PATH="$libdir" expect_output "cursor 5 10" ./hello_pc &&
    [ "$(cat hello.txt)" = "hello" ]) || fail "hello_pc"

  # The archive holds the emulated PC; pkg-config --static adds the rest.
  # shellcheck disable=SC2046,SC2086
  cc $OUTSIDE_FLAGS -o "$work/hello_pc_static" "$src/hello.c" \
    $(pkg-config --cflags zul) "$libdir/libzul.a" \
    $(pkg-config --libs-only-other --libs-only-l --static zul |
      sed 's/-lzul //') || fail "cc with libzul.a"
  readelf -d "$work/hello_pc_static" | grep -q 'libzul' &&
    fail "hello_pc_static still needs libzul.so"
  (cd "$work" && rm -f hello.txt &&
    expect_output "cursor 5 10" ./hello_pc_static &&
    [ "$(cat hello.txt)" = "hello" ]) || fail "hello_pc_static"

  # Another compiler takes the archive too: it holds machine code, not
  # just one compiler's intermediate code.
  if [ -z "$OUTSIDE_FLAGS" ] && command -v clang >/dev/null 2>&1; then
    # shellcheck disable=SC2046
    clang -o "$work/hello_clang" "$src/hello.c" $(pkg-config --cflags zul) \
      "$libdir/libzul.a" $(pkg-config --libs-only-l --static zul |
        sed 's/-lzul //') || fail "clang with libzul.a"
    (cd "$work" && rm -f hello.txt &&
      expect_output "cursor 5 10" ./hello_clang) || fail "hello_clang"
  fi
}
