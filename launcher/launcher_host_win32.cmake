# The Windows host. libwebview.dll (the webview library with WebView2 inside)
# comes from the npm package webview-bun, installed by `npm ci` in launcher/.
add_executable(osprey-launcher src/host/win32_main.cpp)
target_link_libraries(osprey-launcher PRIVATE osprey-launcher-core osprey-launcher-page osprey_warnings
  user32 comdlg32 shell32 ole32 advapi32)
target_link_options(osprey-launcher PRIVATE -mwindows)
set(_webview_dll "${CMAKE_CURRENT_SOURCE_DIR}/node_modules/webview-bun/build/libwebview.dll")
if(EXISTS "${_webview_dll}")
  add_custom_command(TARGET osprey-launcher POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_webview_dll}" "$<TARGET_FILE_DIR:osprey-launcher>/libwebview.dll"
    VERBATIM)
else()
  message(WARNING "libwebview.dll is missing: run `npm ci` in launcher/ (scripts/setup.sh does)")
endif()
