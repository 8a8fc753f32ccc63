# The web build: the same core and SDL back end compiled by emscripten for a browser page
# (scripts/run-web configures it). The C libraries come from scripts/web-deps; the built-in
# assets from a desktop build's assets folder, since assetgen runs on the build machine.
set(DAPPLE_WEB_DEPS "" CACHE PATH "Prefix of the C libraries built for wasm")
set(DAPPLE_WEB_ASSET_DIR "" CACHE PATH "A desktop build's assets folder")
if(NOT EXISTS "${DAPPLE_WEB_DEPS}/lib/libcrypto.a")
  message(FATAL_ERROR "DAPPLE_WEB_DEPS must name the prefix scripts/web-deps built")
endif()
if(NOT EXISTS "${DAPPLE_WEB_ASSET_DIR}/config.json")
  message(FATAL_ERROR "DAPPLE_WEB_ASSET_DIR must name a desktop build's assets folder")
endif()

# nlohmann/json is headers only: Debian's copy, without the rest of the host's include folder.
find_path(DAPPLE_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
file(CREATE_LINK ${DAPPLE_NLOHMANN_DIR}/nlohmann ${web_include}/nlohmann SYMBOLIC)

# Threads for the zip workers; exceptions caught as on the desktop.
set(web_flags -pthread -sDISABLE_EXCEPTION_CATCHING=0)
add_compile_options(${web_flags} $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_coroutines=201703L>
  -include ${CMAKE_SOURCE_DIR}/src/platform/web/include/web_posix.h)
add_link_options(${web_flags})
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/src/platform/web/include ${DAPPLE_WEB_DEPS}/include
  ${DAPPLE_WEB_DEPS}/include/SDL2 ${DAPPLE_WEB_DEPS}/include/freetype2 ${web_include})
link_directories(${DAPPLE_WEB_DEPS}/lib)

file(GLOB_RECURSE PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp)
# ICU's collator and libcurl give way to the browser's Intl and fetch.
# The desktop portal's file chooser (GIO, D-Bus) gives way to the page's <input type=file>.
list(FILTER PLATFORM_SOURCES EXCLUDE REGEX ".*/platform/(collate|http|file_chooser)\\.cpp$")
add_library(dapple_platform STATIC ${PLATFORM_SOURCES})
target_include_directories(dapple_platform PUBLIC src)
target_compile_definitions(dapple_platform PUBLIC DAPPLE_VERSION="${PROJECT_VERSION}" DAPPLE_WEB=1
  $<$<BOOL:${DAPPLE_DEV}>:DAPPLE_DEV=1>)
target_link_libraries(dapple_platform PUBLIC freetype spng turbojpeg zip z pcre2-8 crypto)

file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS
  src/canvas/*.cpp src/tools/*.cpp src/stickers/*.cpp src/colour/*.cpp src/storage/*.cpp
  src/server/*.cpp src/catalogue/*.cpp src/screens/*.cpp)
add_library(dapple_core STATIC ${CORE_SOURCES} src/core_version.cpp)
target_link_libraries(dapple_core PUBLIC dapple_platform)

file(GLOB APP_SOURCES CONFIGURE_DEPENDS src/app/*.cpp src/app/web/*.cpp)
list(FILTER APP_SOURCES EXCLUDE REGEX ".*/app/main\\.cpp$")
add_executable(dapple ${APP_SOURCES})
target_link_libraries(dapple PRIVATE dapple_core SDL2)
set(web_page ${CMAKE_BINARY_DIR}/page)
file(GLOB DEJAVU_FONTS /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(font_args)
foreach(font ${DEJAVU_FONTS})
  get_filename_component(font_name ${font} NAME)
  list(APPEND font_args "--preload-file=${font}@/fonts/${font_name}")
endforeach()
set_target_properties(dapple PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${web_page})
target_link_options(dapple PRIVATE
  -sPTHREAD_POOL_SIZE=2 -sINITIAL_MEMORY=268435456 -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=1073741824
  -sENVIRONMENT=web,worker -sEXIT_RUNTIME=0 -sFETCH=1 -lidbfs.js
  -sEXPORTED_RUNTIME_METHODS=FS -sEXPORTED_FUNCTIONS=_main
  "--preload-file=${DAPPLE_WEB_ASSET_DIR}@/assets" ${font_args}
  "--pre-js=${CMAKE_SOURCE_DIR}/src/platform/web/storage.js")
set_property(TARGET dapple APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/storage.js)
configure_file(${CMAKE_SOURCE_DIR}/src/platform/web/index.html ${web_page}/index.html COPYONLY)

# The core's unit tests that need no window, as wasm under node (scripts/test builds and runs
# dapple_wasm_tests): GoogleTest from Debian's source copy, the host's files through node.
find_path(DAPPLE_GTEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(DAPPLE_GTEST_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DAPPLE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Not device_test: the page names its asset folder itself, with no build folder to fall back on.
  set(wasm_tests assets_test config_test debug_test editor_paint_test files_test
    image_codec_test localisation_test server_records_test settings_test sticker_assets_test
    sticker_library_test storage_cipher_test storage_files_test storage_saved_list_test
    storage_templates_test tool_cores_test ui_event_test ui_gestures_test)
  list(TRANSFORM wasm_tests PREPEND ${CMAKE_SOURCE_DIR}/tests/unit/)
  list(TRANSFORM wasm_tests APPEND .cpp)
  add_executable(dapple_wasm_tests EXCLUDE_FROM_ALL ${wasm_tests} ${CMAKE_SOURCE_DIR}/tests/web/unit_main.cpp)
  target_link_libraries(dapple_wasm_tests PRIVATE dapple_core gtest)
  target_compile_definitions(dapple_wasm_tests PRIVATE DAPPLE_SOURCE_ASSET_DIR="${CMAKE_SOURCE_DIR}/assets"
    DAPPLE_BUILD_ASSET_DIR="${DAPPLE_WEB_ASSET_DIR}" DAPPLE_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  # main() on a worker of its own, so the zip workers it starts and joins can come up.
  target_link_options(dapple_wasm_tests PRIVATE -sENVIRONMENT=node,worker -sNODERAWFS=1 -sEXIT_RUNTIME=1
    -sPROXY_TO_PTHREAD=1
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sMAXIMUM_MEMORY=1073741824)
endif()
