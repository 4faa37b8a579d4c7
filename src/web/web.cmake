# The web edition: the game and its PC compiled to WebAssembly with the page's
# own front end, written with the page's files into build-web/site/, a static
# site that needs nothing else to be hosted. Two programs from the same
# sources: keglarix.js plays in the page, its waits sleeping through Asyncify
# so the browser runs between them; keglarix-script.js runs script mode,
# which never waits and so runs at full speed without Asyncify's cost.
set(KEGLARIX_SITE ${CMAKE_BINARY_DIR}/site)
set(WEB_LINK_OPTIONS -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_RUNTIME_METHODS=callMain,FS)

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)
list(FILTER WEB_SOURCES EXCLUDE REGEX "/(speaker_worklet|web_together)\\.cpp$")
set(PLAY_LINK_OPTIONS ${WEB_LINK_OPTIONS} -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sMALLOC=emmalloc)
add_executable(keglarix src/frontend/main.cpp src/frontend/front_ends.cpp ${WEB_SOURCES})
target_link_libraries(keglarix PRIVATE keglarix_frontend)
target_compile_definitions(keglarix PRIVATE KEGLARIX_WEB=1)
set_target_properties(keglarix PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${KEGLARIX_SITE})
target_link_options(keglarix PRIVATE ${PLAY_LINK_OPTIONS})

# The page in a room plays through a program of its own, so that playing
# alone never loads what a room needs.
add_executable(keglarix_together src/frontend/main.cpp src/frontend/front_ends.cpp ${WEB_SOURCES}
  src/web/web_together.cpp)
target_link_libraries(keglarix_together PRIVATE keglarix_frontend)
target_compile_definitions(keglarix_together PRIVATE KEGLARIX_WEB=1 KEGLARIX_WEB_TOGETHER=1)
set_target_properties(keglarix_together PROPERTIES OUTPUT_NAME keglarix-together SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${KEGLARIX_SITE})
target_link_options(keglarix_together PRIVATE ${PLAY_LINK_OPTIONS})

# A first visit loads the whole play program: it is built small, the game and
# the page's front end alike (the page keeps the game's pace with time to
# spare; bench/web holds both). A later -Os wins over the build's -O3.
set(WEB_SMALL $<$<CONFIG:Release>:-Os>)
target_compile_options(keglarix_core PRIVATE ${WEB_SMALL})
target_compile_options(keglarix_frontend PRIVATE ${WEB_SMALL})
target_compile_options(keglarix PRIVATE ${WEB_SMALL})
target_link_options(keglarix PRIVATE ${WEB_SMALL})
target_compile_options(keglarix_together PRIVATE ${WEB_SMALL})
target_link_options(keglarix_together PRIVATE ${WEB_SMALL})

# Script mode is asked for its speed, not for a small first visit: its
# program is the game built again as the native one is, for speed.
add_library(keglarix_script_game STATIC ${CORE_SOURCES} ${SYSTEM_SOURCES} ${FRONTEND_SOURCES})
target_include_directories(keglarix_script_game PUBLIC src)
target_compile_definitions(keglarix_script_game PUBLIC KEGLARIX_VERSION="${PROJECT_VERSION}")
target_compile_options(keglarix_script_game PUBLIC -fwasm-exceptions)
add_executable(keglarix_script src/frontend/main.cpp src/frontend/front_ends.cpp src/web/web_picture_file.cpp)
target_link_libraries(keglarix_script PRIVATE keglarix_script_game)
set_target_properties(keglarix_script PROPERTIES OUTPUT_NAME keglarix-script SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${KEGLARIX_SITE})
# The browser runs new code in its baseline compiler and moves a hot function
# to its optimising one from that function's next call: the link's inlining of
# every function with one caller, whatever its size, would fold the whole game
# into one call that never returns, left in the baseline compiler for the run
# (and a long compile for nothing). Only small ones are folded.
target_link_options(keglarix_script PRIVATE ${WEB_LINK_OPTIONS} -fwasm-exceptions
  -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=200)

# The speaker's synthesis for the page's audio worklet, the same C++ as the
# window's: a small WebAssembly module of its own that imports nothing.
add_executable(speaker_worklet src/web/speaker_worklet.cpp src/frontend/tone_synth.cpp)
target_include_directories(speaker_worklet PRIVATE src)
set_target_properties(speaker_worklet PROPERTIES OUTPUT_NAME speaker SUFFIX ".wasm"
  RUNTIME_OUTPUT_DIRECTORY ${KEGLARIX_SITE})
# It throws nothing: linked with the program's -fexceptions it would carry
# a runtime for them.
target_compile_options(speaker_worklet PRIVATE -Oz -fno-exceptions)
set_target_properties(speaker_worklet PROPERTIES LINK_OPTIONS "-Oz;-fno-exceptions;-sSTANDALONE_WASM;--no-entry")

# The page, its scripts, the service worker and the web app manifest beside
# the programs, and the desktop icon as the page's.
set(WEB_PAGE_FILES index.html page.css page.js honours.js announcer.js touch.js gamepad.js sound.js help.js controls.js
  offline.js together.js sw.js manifest.json speaker.js world.js)
set(WEB_PAGE_OUTPUTS)
foreach(page_file ${WEB_PAGE_FILES})
  add_custom_command(OUTPUT ${KEGLARIX_SITE}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/web/${page_file} ${KEGLARIX_SITE}/${page_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/web/${page_file} VERBATIM)
  list(APPEND WEB_PAGE_OUTPUTS ${KEGLARIX_SITE}/${page_file})
endforeach()
add_custom_command(OUTPUT ${KEGLARIX_SITE}/icon.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/dist/keglarix.svg ${KEGLARIX_SITE}/icon.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/dist/keglarix.svg VERBATIM)
list(APPEND WEB_PAGE_OUTPUTS ${KEGLARIX_SITE}/icon.svg)
add_custom_target(site ALL DEPENDS ${WEB_PAGE_OUTPUTS})
