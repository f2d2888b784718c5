# zul for real-mode DOS, from the DOS kit (with toolchain-dos.cmake):
#   zul::zul         the real-mode library (libzul.a), its headers and
#                    the kit's runtime, which zul-dos-cc links anyway
#   zul::zul_static  the same: on DOS every program links it statically
get_filename_component(_zul_kit "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT TARGET zul::zul)
  add_library(zul::zul STATIC IMPORTED)
  set_target_properties(zul::zul PROPERTIES
    IMPORTED_LOCATION "${_zul_kit}/libzul.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_zul_kit}/include"
    INTERFACE_LINK_LIBRARIES "${_zul_kit}/librealmode.a")
  add_library(zul::zul_static INTERFACE IMPORTED)
  set_target_properties(zul::zul_static PROPERTIES
    INTERFACE_LINK_LIBRARIES zul::zul)
endif()
unset(_zul_kit)
set(zul_FOUND TRUE)
