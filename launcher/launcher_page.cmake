# The page: launcher/ui's build, every file of which is embedded.
set(_page_cpp "${CMAKE_CURRENT_BINARY_DIR}/page_files.cpp")
set(_embed "${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_page.cmake")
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

add_library(osprey-launcher-page STATIC src/page/page_assets.cpp "${_page_cpp}")
target_include_directories(osprey-launcher-page PUBLIC src)
target_link_libraries(osprey-launcher-page PRIVATE osprey_warnings)
