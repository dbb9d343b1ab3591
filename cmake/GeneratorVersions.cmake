# The generated-art cache (platform/GenCache.h) trusts an entry only when it
# was made by the same generators: their version is a hash of every source
# that shapes their output, and of the compiler and flags, written into
# generator_versions.h and remade whenever one of them changes.
#   pindrift_generator_versions(TARGET)  adds the header to TARGET
if(NOT CMAKE_SCRIPT_MODE_FILE)
  function(pindrift_generator_versions target)
    file(GLOB_RECURSE art CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/gen/*.cpp ${CMAKE_SOURCE_DIR}/content/gen/*.h)
    list(APPEND art ${CMAKE_SOURCE_DIR}/platform/render/ImageData.h ${CMAKE_SOURCE_DIR}/platform/render/ImageWork.h
         ${CMAKE_SOURCE_DIR}/platform/render/Png.cpp ${CMAKE_SOURCE_DIR}/platform/Math.h ${CMAKE_SOURCE_DIR}/platform/Math.cpp
         ${CMAKE_SOURCE_DIR}/platform/ui/Font.h ${CMAKE_SOURCE_DIR}/platform/ui/Font.cpp ${CMAKE_SOURCE_DIR}/game/ui.h
         ${CMAKE_SOURCE_DIR}/platform/GenCache.cpp)
    file(GLOB_RECURSE sound CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/audio/*.cpp ${CMAKE_SOURCE_DIR}/content/audio/*.h)
    list(APPEND sound ${CMAKE_SOURCE_DIR}/platform/audio/Clip.h ${CMAKE_SOURCE_DIR}/platform/audio/Denormals.h
         ${CMAKE_SOURCE_DIR}/platform/audio/ClipLibrary.cpp ${CMAKE_SOURCE_DIR}/platform/GenCache.cpp)
    set(out ${CMAKE_BINARY_DIR}/generated/generator_versions.h)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" type)
    set(build "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_BUILD_TYPE} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${type}}")
    string(REPLACE ";" "|" art_arg "${art}")
    string(REPLACE ";" "|" sound_arg "${sound}")
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} "-DSRC=${CMAKE_SOURCE_DIR}" "-DART=${art_arg}" "-DSOUND=${sound_arg}" "-DBUILD=${build}" "-DOUT=${out}"
              -P ${CMAKE_SOURCE_DIR}/cmake/GeneratorVersions.cmake
      DEPENDS ${art} ${sound} ${CMAKE_SOURCE_DIR}/cmake/GeneratorVersions.cmake
      COMMENT "Hashing the art and sound generators" VERBATIM)
    target_sources(${target} PRIVATE ${out})
    target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated)
  endfunction()
  return()
endif()

function(hash_files files_arg out_var)
  string(REPLACE "|" ";" files "${files_arg}")
  set(all "${BUILD}")
  foreach(f ${files})
    file(SHA256 ${f} h)
    file(RELATIVE_PATH rel ${SRC} ${f})
    string(APPEND all "${rel}=${h}\n")
  endforeach()
  string(SHA256 sum "${all}")
  string(SUBSTRING ${sum} 0 24 sum)
  set(${out_var} ${sum} PARENT_SCOPE)
endfunction()
hash_files("${ART}" art)
hash_files("${SOUND}" sound)
set(text "#pragma once\n// Written by cmake/GeneratorVersions.cmake.\n#define PINDRIFT_ART_VERSION \"${art}\"\n#define PINDRIFT_SOUND_VERSION \"${sound}\"\n")
file(WRITE ${OUT} "${text}")
