# The page: launcher/ui's build when it is there, else the small stand-in
# page in launcher/page. Every file of the result is embedded.
set(_page_cpp "${CMAKE_CURRENT_BINARY_DIR}/page_files.cpp")
set(_embed "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_page.cmake")
if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/ui/build.mjs")
  find_program(OSPREY_NODE node REQUIRED)
  set(_page_dir "${CMAKE_CURRENT_BINARY_DIR}/page")
  file(GLOB_RECURSE _page_inputs CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/src/*")
  list(APPEND _page_inputs
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/build.mjs"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/index.html"
    "${CMAKE_CURRENT_SOURCE_DIR}/ui/package-lock.json")
  add_custom_command(OUTPUT "${_page_cpp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${_page_dir}"
    COMMAND "${OSPREY_NODE}" "${CMAKE_CURRENT_SOURCE_DIR}/ui/build.mjs" "${_page_dir}"
    COMMAND "${CMAKE_COMMAND}" -DDIR=${_page_dir} -DOUT=${_page_cpp} -P "${_embed}"
    DEPENDS ${_page_inputs} "${_embed}"
    COMMENT "Building and embedding the launcher page"
    VERBATIM)
else()
  file(GLOB _page_inputs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/page/*")
  add_custom_command(OUTPUT "${_page_cpp}"
    COMMAND "${CMAKE_COMMAND}" -DDIR=${CMAKE_CURRENT_SOURCE_DIR}/page -DOUT=${_page_cpp} -P "${_embed}"
    DEPENDS ${_page_inputs} "${_embed}"
    COMMENT "Embedding the stand-in launcher page"
    VERBATIM)
endif()

add_library(osprey-launcher-page STATIC src/page_assets.cpp "${_page_cpp}")
target_include_directories(osprey-launcher-page PUBLIC src)
target_link_libraries(osprey-launcher-page PRIVATE osprey_warnings)
