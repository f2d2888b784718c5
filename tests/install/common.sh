# Shared by the install tests: failing with a reason, running a program
# without a terminal (it would clear the developer's), checking output,
# and outside programs built on the library through pkg-config and CMake.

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

# Builds and runs hello.c, hello.cpp (C++17) and clash.cpp against the
# library whose zul.pc lies in PCDIR, through pkg-config, shared and
# static; SYSROOT (or empty) is where the tree lies that zul.pc's plain
# paths are in. Extra compiler flags in $OUTSIDE_FLAGS; a cross build's
# compilers, with their target, in $OUTSIDE_CC and $OUTSIDE_CXX.
check_pkg_config() {
  pcdir=$1
  sysroot=$2
  src=$3
  work=$4
  export PKG_CONFIG_PATH="$pcdir"
  if [ -n "$sysroot" ]; then
    export PKG_CONFIG_SYSROOT_DIR="$sysroot"
  else
    unset PKG_CONFIG_SYSROOT_DIR
  fi
  pkg-config --exists zul || fail "pkg-config finds no zul in $pcdir"
  [ "$(pkg-config --modversion zul)" = "$ZUL_VERSION" ] ||
    fail "pkg-config says version $(pkg-config --modversion zul)"
  flags=$(pkg-config --cflags --libs --static zul)
  case $flags in
    *..*) fail "pkg-config gives paths that are not plain: $flags" ;;
  esac
  libdir=$(pkg-config --libs-only-L zul | sed 's/^ *-L//; s/ *$//')
  [ -f "$libdir/libzul.so.1" ] || fail "-L$libdir holds no libzul.so.1"
  [ "$(pkg-config --cflags-only-I zul | wc -w)" -eq 1 ] ||
    fail "not one include folder: $(pkg-config --cflags-only-I zul)"

  outside_cc=${OUTSIDE_CC:-cc}
  outside_cxx=${OUTSIDE_CXX:-c++}
  # shellcheck disable=SC2046,SC2086
  $outside_cc $OUTSIDE_FLAGS -o "$work/hello_pc" "$src/hello.c" \
    $(pkg-config --cflags --libs zul) || fail "cc through pkg-config"
  readelf -d "$work/hello_pc" | grep -q 'NEEDED.*libzul\.so\.1' ||
    fail "hello_pc does not use libzul.so.1"
  (cd "$work" && rm -f hello.txt &&
    LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" expect_output "cursor 5 10" ./hello_pc &&
    [ "$(cat hello.txt)" = "hello" ]) || fail "hello_pc"

  # shellcheck disable=SC2046,SC2086
  $outside_cxx -std=c++17 $OUTSIDE_FLAGS -o "$work/hello_pc_cpp17" \
    "$src/hello.cpp" \
    $(pkg-config --cflags --libs zul) || fail "c++ -std=c++17 through pkg-config"
  (cd "$work" && LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" expect_output \
    "mode 1 cols 40 page 0 cursor 3 9 cell 1E48" ./hello_pc_cpp17) ||
    fail "hello_pc_cpp17"

  # The archive holds the emulated PC; pkg-config --static adds the rest,
  # the C++ run-time library included.
  static_libs=$(pkg-config --libs-only-other --libs-only-l --static zul |
    sed 's/-lzul //')
  # shellcheck disable=SC2046,SC2086
  $outside_cc $OUTSIDE_FLAGS -o "$work/hello_pc_static" "$src/hello.c" \
    $(pkg-config --cflags zul) "$libdir/libzul.a" $static_libs ||
    fail "cc with libzul.a"
  readelf -d "$work/hello_pc_static" | grep -q 'libzul' &&
    fail "hello_pc_static still needs libzul.so"
  (cd "$work" && rm -f hello.txt &&
    expect_output "cursor 5 10" ./hello_pc_static &&
    [ "$(cat hello.txt)" = "hello" ]) || fail "hello_pc_static"

  # A program may give its own names the library's inner ones.
  # shellcheck disable=SC2046,SC2086
  $outside_cxx $OUTSIDE_FLAGS -o "$work/clash" "$src/clash.cpp" \
    $(pkg-config --cflags zul) "$libdir/libzul.a" $static_libs ||
    fail "a program with names of the library's insides does not link with libzul.a"
  (cd "$work" && expect_output "cursor 5 10 own 7 2 6 42" ./clash) ||
    fail "clash"

  # Linked with the static C++ library, the archive's copies of its
  # template instances and the C++ library's own are one.
  if [ -z "$OUTSIDE_FLAGS" ]; then
    # shellcheck disable=SC2046,SC2086
    $outside_cc -static -o "$work/hello_all_static" "$src/hello.c" \
      $(pkg-config --cflags zul) "$libdir/libzul.a" $static_libs \
      >"$work/all_static.log" 2>&1 ||
      { cat "$work/all_static.log" >&2; fail "cc -static with libzul.a"; }
    (cd "$work" && rm -f hello.txt &&
      expect_output "cursor 5 10" ./hello_all_static) ||
      fail "hello_all_static"
  fi

  # Another compiler takes the archive too: it holds machine code, not
  # just one compiler's intermediate code.
  if [ -z "$OUTSIDE_FLAGS${OUTSIDE_CC:-}" ] && command -v clang >/dev/null 2>&1; then
    # shellcheck disable=SC2046,SC2086
    clang -o "$work/hello_clang" "$src/hello.c" $(pkg-config --cflags zul) \
      "$libdir/libzul.a" $static_libs || fail "clang with libzul.a"
    (cd "$work" && rm -f hello.txt &&
      expect_output "cursor 5 10" ./hello_clang) || fail "hello_clang"
  fi
}

# Configures, builds and runs the outside CMake projects against the
# library found under PREFIX: outside (C, and C++17) and outside_c (C
# alone), each with zul::zul and zul::zul_static.
check_cmake() {
  prefix=$1
  src=$2
  work=$3
  for project in outside outside_c; do
    # shellcheck disable=SC2086
    cmake -S "$src/$project" -B "$work/$project" -G Ninja \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_C_FLAGS="$OUTSIDE_FLAGS" -DCMAKE_CXX_FLAGS="$OUTSIDE_FLAGS" \
      ${OUTSIDE_CMAKE_FLAGS:-} \
      >"$work/$project.cmake.log" 2>&1 ||
      { cat "$work/$project.cmake.log" >&2; fail "configuring $project"; }
    cmake --build "$work/$project" >"$work/$project.build.log" 2>&1 ||
      { cat "$work/$project.build.log" >&2; fail "building $project"; }
  done
  cm=$work/outside
  readelf -d "$cm/hello_cpp" | grep -q 'NEEDED.*libzul\.so\.1' ||
    fail "zul::zul is not the shared library"
  readelf -d "$cm/hello_static" | grep -q 'libzul' &&
    fail "zul::zul_static still needs libzul.so"
  (cd "$cm" && expect_output "cursor 5 10" ./hello_c &&
    [ "$(cat hello.txt)" = "hello" ]) || fail "hello_c"
  want="mode 1 cols 40 page 0 cursor 3 9 cell 1E48"
  (cd "$cm" && expect_output "$want" ./hello_cpp &&
    expect_output "$want" ./hello_static) || fail "hello_cpp (C++17)"
  c=$work/outside_c
  readelf -d "$c/hello_static" | grep -q 'libzul' &&
    fail "zul::zul_static in a C project still needs libzul.so"
  (cd "$c" && expect_output "cursor 5 10" ./hello_shared &&
    expect_output "cursor 5 10" ./hello_static) || fail "the C project"

  # Without a dependency of the static library, find_package(zul) fails
  # and says which.
  # shellcheck disable=SC2086
  if cmake -S "$src/outside_c" -B "$work/nopng" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
    ${OUTSIDE_CMAKE_FLAGS:-} >"$work/nopng.log" 2>&1; then
    fail "find_package(zul) succeeds without libpng"
  fi
  grep -q 'PNG' "$work/nopng.log" ||
    { cat "$work/nopng.log" >&2; fail "find_package(zul) does not name PNG"; }
}
