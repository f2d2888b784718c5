# cross.cmake - a toolchain file for building on Debian for another of its
# architectures with clang --target, over Debian's cross C and C++
# libraries (libc6-dev-ARCH-cross, libstdc++-12-dev-ARCH-cross) and the
# architecture's own -dev packages unpacked under a folder of their own:
#   cmake -DCMAKE_TOOLCHAIN_FILE=packaging/cross.cmake \
#         -DZUL_CROSS_TRIPLET=aarch64-linux-gnu -DZUL_CROSS_ROOT=DIR ...
# DIR holds usr/include and usr/lib/MULTIARCH as the packages lay them out
# (dpkg-deb -x of libpng-dev, zlib1g-dev, libsdl2-dev and their libraries).
set(CMAKE_SYSTEM_NAME Linux)
set(ZUL_CROSS_TRIPLET "" CACHE STRING "The target's GNU triplet")
set(ZUL_CROSS_ROOT "" CACHE PATH "The target's unpacked -dev packages")
if(NOT ZUL_CROSS_TRIPLET)
  message(FATAL_ERROR "cross.cmake: set ZUL_CROSS_TRIPLET")
endif()
# Passed on to the compiler checks' own projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUL_CROSS_TRIPLET
     ZUL_CROSS_ROOT)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${ZUL_CROSS_TRIPLET}")
# Debian's multiarch name: the triplet, but i386-linux-gnu for i686.
string(REGEX REPLACE "^i[3-6]86-" "i386-" CMAKE_LIBRARY_ARCHITECTURE
       "${ZUL_CROSS_TRIPLET}")

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_COMPILER_TARGET ${ZUL_CROSS_TRIPLET})
endforeach()
# lld links, and reads clang's link-time code, where it knows the target
# (LLVM 14's lld has no s390x): elsewhere binutils' linker for it
# (binutils-TRIPLET), and no link-time optimisation.
if(ZUL_CROSS_TRIPLET MATCHES "^s390")
  set(zul_fuse_ld "-fuse-ld=bfd")
else()
  set(zul_fuse_ld "-fuse-ld=lld")
endif()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${zul_fuse_ld}")
endforeach()
find_program(CMAKE_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED)
find_program(CMAKE_STRIP NAMES llvm-strip llvm-strip-14 REQUIRED)

# Libraries and headers of the target only; programs of the build machine;
# packages of the target first, then of a prefix named as it is (a tree the
# build installed into).
set(CMAKE_FIND_ROOT_PATH ${ZUL_CROSS_ROOT} /usr/${ZUL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
if(ZUL_CROSS_ROOT)
  # The multiarch folder first: zconf.h and SDL's configuration are there.
  foreach(lang C CXX)
    set(CMAKE_${lang}_STANDARD_INCLUDE_DIRECTORIES
        ${ZUL_CROSS_ROOT}/usr/include/${CMAKE_LIBRARY_ARCHITECTURE}
        ${ZUL_CROSS_ROOT}/usr/include)
  endforeach()
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS_INIT
           " -Wl,-rpath-link,${ZUL_CROSS_ROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
  endforeach()
endif()
