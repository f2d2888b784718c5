# dos_kit.cmake - the DOS kit's install and its Debian package,
# libzul-dos-dev: zul-dos-cc, the real-mode library with its start-up code
# and C runtime (librealmode.a), the linker script, the real-mode headers
# and share/zul/toolchain-dos.cmake. Included when the real-mode build is
# there (pc/realmode/dos.cmake).
#
# The kit's folder holds 16-bit code for DOS, not libraries of the host:
# lib/zul-dos under the prefix, outside the multiarch folder.
set(zul_dos_kit lib/zul-dos)
set(zul_dos_src ${PROJECT_SOURCE_DIR}/pc/realmode)
# zul-dos-cc and the toolchain file find the kit from where they lie, so
# that an installed tree may move (cmake --install --prefix, dpkg -x).
file(RELATIVE_PATH zul_dos_kit_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${zul_dos_kit})
file(RELATIVE_PATH zul_dos_share_to_prefix
     ${CMAKE_INSTALL_FULL_DATAROOTDIR}/zul ${CMAKE_INSTALL_PREFIX})
configure_file(${zul_dos_src}/kit/toolchain-dos.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/dos/toolchain-dos.cmake @ONLY)
target_compile_definitions(zul-dos-cc PRIVATE
  ZUL_DOS_KIT="${zul_dos_kit_from_bin}" ZUL_VERSION="${PROJECT_VERSION}")

install(TARGETS zul-dos-cc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT dos)
install(FILES ${ZUL_DOS_DIR}/lib/libzul.a
              ${ZUL_DOS_DIR}/pc/realmode/librealmode.a
              ${zul_dos_src}/com.ld
        DESTINATION ${zul_dos_kit} COMPONENT dos)
# dos.h is the runtime's own way to DOS: programs have pc_int.
install(DIRECTORY ${zul_dos_src}/include/
        DESTINATION ${zul_dos_kit}/include COMPONENT dos
        PATTERN dos.h EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/include/zul.h
        DESTINATION ${zul_dos_kit}/include COMPONENT dos)
install(FILES ${PROJECT_SOURCE_DIR}/pc/machine.h
              ${PROJECT_SOURCE_DIR}/pc/pcfacts.h
        DESTINATION ${zul_dos_kit}/include/zul COMPONENT dos)
install(FILES ${PROJECT_SOURCE_DIR}/docs/dos.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libzul-dos-dev COMPONENT dos)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dos/toolchain-dos.cmake
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zul COMPONENT dos)
# find_package(zul) under the toolchain file finds this one; a DOS
# program is no host program, so its version file asks nothing of the
# host's pointer size.
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/dos/zulConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${zul_dos_src}/kit/zulConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/dos/zulConfigVersion.cmake
        DESTINATION ${zul_dos_kit}/cmake COMPONENT dos)

set(CPACK_DEBIAN_DOS_PACKAGE_NAME libzul-dos-dev)
set(CPACK_DEBIAN_DOS_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DOS_DESCRIPTION
    "Zenthra text-screen, DOS-services and PC-speaker library (DOS kit)
zul is a C library of MS-DOS handle file services, BIOS text-screen
primitives and PC-speaker tones. This package builds programs on it for
real-mode MS-DOS, as tiny-model .COM files for a 386 or later.

It holds zul-dos-cc, a compiler driver over the system's gcc and g++
(-m16), the real-mode library with its start-up code, C runtime, headers
and linker script, and a CMake toolchain file.")
# zul-dos-cc runs gcc and g++ with -m16, whose C++ headers come with the
# multilib packages, and ld and objcopy.
set(CPACK_DEBIAN_DOS_PACKAGE_DEPENDS "g++-multilib, binutils")
set(CPACK_DEBIAN_DOS_PACKAGE_SUGGESTS "dosbox")
set(CPACK_DEBIAN_DOS_PACKAGE_SHLIBDEPS ON)
install(CODE "set(zul_part dos)
include(\"${CMAKE_CURRENT_BINARY_DIR}/strip.cmake\")" COMPONENT dos)
