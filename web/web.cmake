# The web build (Emscripten): the same game as WebAssembly drawing with
# WebGL 2. tools/build-web builds SDL2, Bullet and FreeType for the web into
# PINDRIFT_WEB_PREFIX first and configures this with emcmake; the native
# build never reads this file.
set(PINDRIFT_WEB_PREFIX "" CACHE PATH "Where the web builds of SDL2, Bullet and FreeType are installed")
if(NOT EXISTS "${PINDRIFT_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "PINDRIFT_WEB_PREFIX (${PINDRIFT_WEB_PREFIX}) holds no web SDL2: run tools/build-web")
endif()
set(WEB_INC ${PINDRIFT_WEB_PREFIX}/include)
set(WEB_LIB ${PINDRIFT_WEB_PREFIX}/lib)

# Exceptions are caught in a few parsers (scene files, JSON); the rest of the
# flags keep the wasm small and the frame loop the browser's. The same
# script and wasm also run in the page's art workers (web/art-worker.js).
# The compiler warns that the coroutine names web/include/coroutine maps are
# going away in its next version; this toolchain is pinned to this one.
set(WEB_COMPILE -fexceptions -Wno-deprecated-experimental-coroutine)

# The fonts the page carries: tools/build-web cuts DejaVu Sans down to the
# letters the game shows; they keep the system fonts' paths inside the page.
set(PINDRIFT_WEB_FONTS "/usr/share/fonts/truetype/dejavu" CACHE PATH "Where the page's DejaVuSans*.ttf come from")
set(WEB_FONT_FILES ${PINDRIFT_WEB_FONTS}/DejaVuSans.ttf ${PINDRIFT_WEB_FONTS}/DejaVuSans-Bold.ttf)

set(WEB_LINK
  -fexceptions
  -sENVIRONMENT=web,worker
  -sUSE_SDL=0
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,FS
  -sMINIFY_HTML=0
  -lidbfs.js
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/library.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content/scenes@/content/scenes"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content/settings.json@/content/settings.json"
  "SHELL:--preload-file ${PINDRIFT_WEB_FONTS}/DejaVuSans.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "SHELL:--preload-file ${PINDRIFT_WEB_FONTS}/DejaVuSans-Bold.ttf@/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")

# The page's settings (the score server's secret), written by tools/build-web.
set(PINDRIFT_WEB_SETTINGS_JS "" CACHE FILEPATH "A script that sets Module.pindriftSettings")
if(PINDRIFT_WEB_SETTINGS_JS)
  list(APPEND WEB_LINK "SHELL:--pre-js ${PINDRIFT_WEB_SETTINGS_JS}")
endif()
file(GLOB WEB_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/scenes/*.json)

add_library(pindrift_web_deps INTERFACE)
target_include_directories(pindrift_web_deps SYSTEM INTERFACE
  ${CMAKE_SOURCE_DIR}/web/include ${WEB_INC} ${WEB_INC}/stb ${WEB_INC}/bullet ${WEB_INC}/freetype2)
# Not a system folder: emcc's own folders hold an old SDL.h that must lose.
target_include_directories(pindrift_web_deps INTERFACE ${WEB_INC}/SDL2)
target_link_libraries(pindrift_web_deps INTERFACE
  ${WEB_LIB}/libSDL2.a ${WEB_LIB}/libBulletDynamics.a ${WEB_LIB}/libBulletCollision.a
  ${WEB_LIB}/libLinearMath.a ${WEB_LIB}/libfreetype.a)
target_compile_options(pindrift_web_deps INTERFACE ${WEB_COMPILE})

pindrift_sources(PLATFORM_SRC platform)
# HTTP goes through the page's fetch (platform/HttpFetchWeb.cpp), not libcurl.
list(FILTER PLATFORM_SRC EXCLUDE REGEX "/platform/HttpCurl\\.cpp$")
add_library(pindrift_platform STATIC ${PLATFORM_SRC})
target_include_directories(pindrift_platform PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(pindrift_platform PRIVATE ${PINDRIFT_WARNINGS})
target_compile_definitions(pindrift_platform PUBLIC GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)
target_link_libraries(pindrift_platform PUBLIC pindrift_web_deps)

pindrift_sources(GAME_SRC game persistence frontend online startup effects console content)
add_library(pindrift_game STATIC ${GAME_SRC})
target_compile_options(pindrift_game PRIVATE ${PINDRIFT_WARNINGS})
pindrift_generator_versions(pindrift_game)
target_compile_definitions(pindrift_game PUBLIC PINDRIFT_CONTENT_DIR="/content")
target_link_libraries(pindrift_game PUBLIC pindrift_platform)

pindrift_sources(APP_SRC app)
add_executable(pindrift ${APP_SRC})
target_compile_options(pindrift PRIVATE ${PINDRIFT_WARNINGS})
target_link_libraries(pindrift PRIVATE pindrift_game)
target_link_options(pindrift PRIVATE ${WEB_LINK})
set_target_properties(pindrift PROPERTIES SUFFIX ".html"
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/library.js;${CMAKE_SOURCE_DIR}/web/pre.js;${CMAKE_SOURCE_DIR}/web/shell.html;${CMAKE_SOURCE_DIR}/content/settings.json;${WEB_DATA_FILES};${WEB_FONT_FILES};${PINDRIFT_WEB_SETTINGS_JS}")

# The icons of the page and its manifest are the game's own art, drawn by
# the same code as the desktop icon: tools/build-web runs this under node.
add_executable(pindrift-make-icon ${CMAKE_SOURCE_DIR}/packaging/make-icon.cpp)
target_compile_options(pindrift-make-icon PRIVATE ${PINDRIFT_WARNINGS})
target_link_libraries(pindrift-make-icon PRIVATE pindrift_game)
target_link_options(pindrift-make-icon PRIVATE -fexceptions -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
                    -sEXIT_RUNTIME=1 "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/tool-library.js")
set_target_properties(pindrift-make-icon PROPERTIES LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/tool-library.js")
