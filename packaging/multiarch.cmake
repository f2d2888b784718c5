# multiarch.cmake - run by cpack after making the packages: each one's
# Multi-Arch field, which CPack cannot write. The libraries may be
# installed for several architectures at once (their files lie in the
# architecture's folder, or are the same for all); the tools of any
# architecture serve a program of another.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb -f "${deb}" Package
                  OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  # The DOS kit's compiler driver is a tool, like tolvark.
  if(name MATCHES "^libzul" AND NOT name STREQUAL "libzul-dos-dev")
    set(multiarch same)
  else()
    set(multiarch foreign)
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  string(STRIP "${control}" control)
  file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: ${multiarch}\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
