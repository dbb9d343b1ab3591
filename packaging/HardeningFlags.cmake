# The distribution's hardening flags (dpkg-buildflags, with every hardening
# feature on) for every optimised native build, so the programs that tests and
# packages are made from carry a stack protector, FORTIFY, RELRO and
# BIND_NOW as Debian's own packages do. The flags' -g and -O stay out: the
# presets choose those. Sanitizer and fuzz builds bring their own checks.
option(PINDRIFT_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT PINDRIFT_HARDENING OR NOT DPKG_BUILDFLAGS OR PINDRIFT_SANITIZE OR PINDRIFT_FUZZ OR EMSCRIPTEN)
  return()
endif()
set(optimised "$<NOT:$<CONFIG:Debug>>")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  if(kind STREQUAL "LDFLAGS")
    add_link_options("$<${optimised}:${flags}>")
  else()
    add_compile_options("$<${optimised}:${flags}>")
  endif()
  set(PINDRIFT_HARDENING_${kind} "${flags}")
endforeach()
message(STATUS "Hardening flags: ${PINDRIFT_HARDENING_CPPFLAGS} ${PINDRIFT_HARDENING_CXXFLAGS} "
               "${PINDRIFT_HARDENING_LDFLAGS}")
