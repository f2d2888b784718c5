# hardening.cmake - the hardening flags Debian builds its packages with,
# as dpkg-buildflags gives them (all features on, bindnow included). Only
# the hardening flags are taken: the optimisation and debug levels stay the
# build type's. Off under the sanitizers and the fuzzer, whose run-time
# libraries do their own checking.
option(ZUL_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
if(NOT ZUL_HARDENING OR ZUL_SANITIZE OR ZUL_FUZZ)
  return()
endif()
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(STATUS "No dpkg-buildflags: built without hardening flags")
  return()
endif()

# Asked for the architecture built for: a cross build's flags are the
# target's.
set(zul_host_arch "")
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(
    COMMAND dpkg-architecture -f -t${CMAKE_LIBRARY_ARCHITECTURE}
            -qDEB_HOST_ARCH
    OUTPUT_VARIABLE zul_host_arch OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()
if(zul_host_arch)
  set(zul_host_arch DEB_HOST_ARCH=${zul_host_arch})
endif()

function(zul_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${zul_host_arch} ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(flags "")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

zul_buildflags(CPPFLAGS cppflags)
zul_buildflags(CXXFLAGS cxxflags)
zul_buildflags(LDFLAGS ldflags)
set(zul_hardening_compile "")
set(zul_hardening_fortify "")
foreach(f IN LISTS cppflags cxxflags)
  if(f MATCHES "^-[UD]_FORTIFY_SOURCE")
    list(APPEND zul_hardening_fortify ${f})
  elseif(f MATCHES "^-f(stack-protector|stack-clash-protection|cf-protection)"
         OR f MATCHES "^-mbranch-protection=" OR f MATCHES "^-Wformat"
         OR f STREQUAL "-Werror=format-security")
    list(APPEND zul_hardening_compile ${f})
  endif()
endforeach()
set(zul_hardening_link "")
foreach(f IN LISTS ldflags)
  if(f MATCHES "^-Wl,-z,")
    list(APPEND zul_hardening_link ${f})
  endif()
endforeach()
list(REMOVE_DUPLICATES zul_hardening_compile)
list(REMOVE_DUPLICATES zul_hardening_fortify)
list(REMOVE_DUPLICATES zul_hardening_link)

add_compile_options(${zul_hardening_compile})
# The checked string and memory functions need the optimiser.
foreach(f IN LISTS zul_hardening_fortify)
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${f}>)
endforeach()
add_link_options(${zul_hardening_link})
message(STATUS "Hardening: ${zul_hardening_compile} ${zul_hardening_fortify} "
               "${zul_hardening_link}")
