# CPack pre-build step: Debian keeps games' programs in /usr/games (policy
# 11.11), so the game's package moves pindrift there from /usr/bin; it still
# finds its content at ../share/pindrift/content.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(stage "${CPACK_TEMPORARY_DIRECTORY}/game/usr")
if(NOT EXISTS "${stage}/bin/pindrift")
  message(FATAL_ERROR "packaging: ${stage}/bin/pindrift was not installed")
endif()
file(MAKE_DIRECTORY "${stage}/games")
file(RENAME "${stage}/bin/pindrift" "${stage}/games/pindrift")
file(REMOVE_RECURSE "${stage}/bin")
