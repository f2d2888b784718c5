# toolchain.cmake - real-mode DOS: 16-bit tiny-model .COM programs.
#
# g++ -m16 emits 32-bit code with operand and address prefixes, which runs
# in real mode on a 386 or later. Nothing of the host's C library or
# libgcc is linked (libgcc's 32-bit helpers hang in real mode): the
# start-up code and the runtime are our own, in pc/realmode.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# -fno-ident: no .comment naming the compiler in each object, which a .COM
# never loads and the installed archives would carry.
set(_flags "-m16 -march=i386 -Os -ffreestanding -fno-pic -fno-pie \
-fno-asynchronous-unwind-tables -fno-stack-protector -fomit-frame-pointer \
-fcf-protection=none -mno-mmx -mno-sse --param=min-pagesize=0 \
-ffunction-sections -fdata-sections -fno-ident")
set(CMAKE_C_FLAGS_INIT "${_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_flags} -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "-m16")

# A program is linked at origin 100h by com.ld; the start-up code comes
# first. The groups let the runtime and the library refer to each other.
# This tree's programs stay within 32 KiB of code and data.
set(_ld "ld -m elf_i386 -nostdlib --gc-sections --no-warn-rwx-segments \
--defsym=ZUL_IMAGE_LIMIT=0x8000 -T ${CMAKE_CURRENT_LIST_DIR}/com.ld")
set(CMAKE_CXX_LINK_EXECUTABLE
    "${_ld} -o <TARGET> --start-group <OBJECTS> <LINK_LIBRARIES> --end-group")
set(CMAKE_C_LINK_EXECUTABLE "${CMAKE_CXX_LINK_EXECUTABLE}")
