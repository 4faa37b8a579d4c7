# The web edition: the game and its PC compiled to WebAssembly with the page's
# own front end, written with the page's files into build-web/site/, a static
# site that needs nothing else to be hosted.
set(KEGLARIX_SITE ${CMAKE_BINARY_DIR}/site)
file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/web/*.cpp)
add_executable(keglarix src/frontend/main.cpp ${WEB_SOURCES})
target_link_libraries(keglarix PRIVATE keglarix_frontend)
target_compile_definitions(keglarix PRIVATE KEGLARIX_WEB=1)
set_target_properties(keglarix PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${KEGLARIX_SITE})
# The game's waits sleep through Asyncify, so the browser runs between them;
# the page starts the program itself once its files are in place.
target_link_options(keglarix PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_RUNTIME_METHODS=callMain,FS)

# The page and its script, beside the program.
set(WEB_PAGE_FILES index.html page.js page.css)
set(WEB_PAGE_OUTPUTS)
foreach(page_file ${WEB_PAGE_FILES})
  add_custom_command(OUTPUT ${KEGLARIX_SITE}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/web/${page_file} ${KEGLARIX_SITE}/${page_file}
    DEPENDS ${CMAKE_SOURCE_DIR}/src/web/${page_file} VERBATIM)
  list(APPEND WEB_PAGE_OUTPUTS ${KEGLARIX_SITE}/${page_file})
endforeach()
add_custom_target(site ALL DEPENDS ${WEB_PAGE_OUTPUTS})
