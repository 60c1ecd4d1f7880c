# The host executable: GTK 3 + WebKitGTK on Linux, the webview library over
# WebView2 on Windows.
if(WIN32)
  include(launcher_host_win32.cmake)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(OSPREY_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(osprey-launcher src/platform/posix/gtk_host.cpp)
  target_link_libraries(osprey-launcher PRIVATE osprey-launcher-core osprey-launcher-page PkgConfig::OSPREY_WEBKIT
    osprey_warnings)
  if(OSPREY_BUILD_TESTS)
    # The window tests' host: the same program, which also runs a script of the
    # test's after the bridge and prints the page's console. The shipped
    # launcher has no such hook.
    add_executable(osprey-launcher-test-host src/platform/posix/gtk_host.cpp)
    target_compile_definitions(osprey-launcher-test-host PRIVATE OSPREY_LAUNCHER_TEST_HOOKS=1)
    target_link_libraries(osprey-launcher-test-host PRIVATE osprey-launcher-core osprey-launcher-page
      PkgConfig::OSPREY_WEBKIT osprey_warnings)
  endif()
endif()
