# toolchain-dos.cmake - builds a project for real-mode DOS with the zul DOS
# kit: cmake --toolchain <prefix>/share/zul/toolchain-dos.cmake. Each
# executable becomes a tiny-model .COM (add_executable(showmsg ...) gives
# showmsg.com); find_package(zul) gives zul::zul, the real-mode library.
# zul-dos-cc compiles and links, so the flags are the kit's own.
get_filename_component(_zul_dos_prefix "${CMAKE_CURRENT_LIST_DIR}/../.."
                       ABSOLUTE)
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER "${_zul_dos_prefix}/bin/zul-dos-cc")
set(CMAKE_CXX_COMPILER "${_zul_dos_prefix}/bin/zul-dos-cc")
set(CMAKE_ASM_COMPILER "${_zul_dos_prefix}/bin/zul-dos-cc")
# Checks build libraries, not programs: a program needs a main.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_EXECUTABLE_SUFFIX .com)
set(CMAKE_EXECUTABLE_SUFFIX_C .com)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .com)
# find_package(zul) finds the real-mode library, not the Linux one.
set(zul_DIR "${_zul_dos_prefix}/lib/zul-dos/cmake" CACHE PATH
    "The zul package of the DOS kit")
