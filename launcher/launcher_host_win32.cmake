# The Windows host. libwebview.dll (the webview library with WebView2 inside)
# comes from the npm package webview-bun, installed by `npm ci` in launcher/.
add_executable(osprey-launcher src/platform/win32/webview_host.cpp resources/osprey-launcher.rc)
target_link_libraries(osprey-launcher PRIVATE osprey-launcher-core osprey-launcher-page osprey_warnings
  user32 comdlg32 shell32 ole32 advapi32)
target_link_options(osprey-launcher PRIVATE -mwindows)
target_include_directories(osprey-launcher PRIVATE resources "${OSPREY_RESOURCE_DIR}")

# The icon group of seven sizes, drawn from the project's own drawing. The
# largest is stored as PNG, which Windows reads only with 8 bits a channel.
find_program(OSPREY_MAGICK_CONVERT convert)
if(NOT OSPREY_MAGICK_CONVERT)
  message(FATAL_ERROR "ImageMagick's convert draws the launcher's icon: install imagemagick (scripts/setup.sh does)")
endif()
set(_icon "${OSPREY_RESOURCE_DIR}/osprey.ico")
add_custom_command(OUTPUT "${_icon}"
  COMMAND "${OSPREY_MAGICK_CONVERT}" -background none "mvg:${CMAKE_CURRENT_SOURCE_DIR}/resources/osprey-icon.mvg"
          -depth 8 -define icon:auto-resize=256,128,64,48,32,24,16 "${_icon}"
  DEPENDS resources/osprey-icon.mvg
  COMMENT "Drawing the launcher's icon"
  VERBATIM)
target_sources(osprey-launcher PRIVATE "${_icon}")
set_source_files_properties(resources/osprey-launcher.rc PROPERTIES OBJECT_DEPENDS
  "${_icon};${CMAKE_CURRENT_SOURCE_DIR}/resources/osprey-launcher.manifest;${CMAKE_CURRENT_SOURCE_DIR}/resources/resource_ids.h;${OSPREY_RESOURCE_DIR}/osprey-version.rc")
set(_webview_dll "${CMAKE_CURRENT_SOURCE_DIR}/node_modules/webview-bun/build/libwebview.dll")
if(EXISTS "${_webview_dll}")
  add_custom_command(TARGET osprey-launcher POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_webview_dll}" "$<TARGET_FILE_DIR:osprey-launcher>/libwebview.dll"
    VERBATIM)
else()
  message(WARNING "libwebview.dll is missing: run `npm ci` in launcher/ (scripts/setup.sh does)")
endif()
