# The version and the commit a build was made from, for the programs'
# --version: pindrift/BuildInfo.h (PINDRIFT_VERSION, PINDRIFT_COMMIT, the
# latter empty outside a git checkout). Included by the top build file, it
# makes the INTERFACE target pindrift_build_info; run as a script on every
# build, it rewrites the header only when the commit changed, so a build with
# nothing new recompiles nothing.
if(CMAKE_SCRIPT_MODE_FILE)
  set(PINDRIFT_COMMIT "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Read-only git commands: a build never takes the index lock from a
    # commit running beside it.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(status EQUAL 0)
      set(PINDRIFT_COMMIT "${commit}")
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} --no-optional-locks status --porcelain
                              --untracked-files=no
                      OUTPUT_VARIABLE changes ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(changes)
        string(APPEND PINDRIFT_COMMIT "-dirty")
      endif()
    endif()
  endif()
  file(WRITE ${OUT}.new "#pragma once\n// Written by packaging/BuildInfo.cmake on every build.\n"
       "#define PINDRIFT_VERSION \"${VERSION}\"\n#define PINDRIFT_COMMIT \"${PINDRIFT_COMMIT}\"\n")
  file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.new)
  return()
endif()

set(PINDRIFT_BUILD_INFO_H ${CMAKE_BINARY_DIR}/build-info/pindrift/BuildInfo.h)
add_custom_target(pindrift-build-info
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                          -DOUT=${PINDRIFT_BUILD_INFO_H} -P ${CMAKE_CURRENT_LIST_FILE}
                  BYPRODUCTS ${PINDRIFT_BUILD_INFO_H}
                  COMMENT "" VERBATIM)
add_library(pindrift_build_info INTERFACE)
target_include_directories(pindrift_build_info INTERFACE ${CMAKE_BINARY_DIR}/build-info)
add_dependencies(pindrift_build_info pindrift-build-info)
