# dos.cmake - the real-mode DOS programs, built beside the Linux ones when
# the host's g++ can make 16-bit code (Debian's g++-multilib): a sub-build
# of this same tree with toolchain.cmake, into build/<preset>/realmode.
include(ExternalProject)

set(_probe ${CMAKE_BINARY_DIR}/realmode-probe.cpp)
file(WRITE ${_probe} "#include <bit>\n#include <cstdint>\nint f() { return 1; }\n")
execute_process(
  COMMAND g++ -std=c++20 -m16 -march=i386 -ffreestanding -c ${_probe}
          -o ${_probe}.o
  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
if(NOT _rc EQUAL 0)
  message(STATUS "g++ -m16 cannot build here: no DOS kit, TOLVARK.COM or "
                 "VIEW.COM (install g++-multilib)")
  return()
endif()

set(ZUL_DOS_DIR ${CMAKE_BINARY_DIR}/realmode)
ExternalProject_Add(realmode
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZUL_DOS_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/pc/realmode/toolchain.cmake
    -DCMAKE_BUILD_TYPE=
    -DZUL_REALMODE=ON
    -DZUL_TESTS=${ZUL_TESTS}
  # A shared machine: a few jobs are enough for these few files.
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 4
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD OFF
  BUILD_BYPRODUCTS ${ZUL_DOS_DIR}/TOLVARK.COM ${ZUL_DOS_DIR}/lib/libzul.a
                   ${ZUL_DOS_DIR}/pc/realmode/librealmode.a)

# zul-dos-cc, the compiler driver of the installed DOS kit: a host program
# that runs the host's gcc, g++, ld and objcopy with the kit's flags.
add_executable(zul-dos-cc ${CMAKE_CURRENT_LIST_DIR}/cc/zul_dos_cc.cpp)
