# Third-party libraries. The native build takes them from the system; the
# Windows cross build uses the header-only ones from the same Debian packages
# and compiles GoogleTest from the sources Debian ships.

if(WIN32)
  # Expose only the header-only libraries' folders: adding /usr/include itself
  # would put the host's C library headers in front of mingw's.
  set(_osprey_hdrs "${CMAKE_BINARY_DIR}/third-party-include")
  file(MAKE_DIRECTORY "${_osprey_hdrs}")
  foreach(_dir fmt nlohmann CLI)
    if(NOT EXISTS "${_osprey_hdrs}/${_dir}")
      file(CREATE_LINK "/usr/include/${_dir}" "${_osprey_hdrs}/${_dir}" SYMBOLIC)
    endif()
  endforeach()

  add_library(osprey_fmt INTERFACE)
  target_include_directories(osprey_fmt SYSTEM INTERFACE "${_osprey_hdrs}")
  target_compile_definitions(osprey_fmt INTERFACE FMT_HEADER_ONLY=1)
  add_library(fmt::fmt ALIAS osprey_fmt)

  add_library(osprey_json INTERFACE)
  target_include_directories(osprey_json SYSTEM INTERFACE "${_osprey_hdrs}")
  add_library(nlohmann_json::nlohmann_json ALIAS osprey_json)

  add_library(osprey_cli11 INTERFACE)
  target_include_directories(osprey_cli11 SYSTEM INTERFACE "${_osprey_hdrs}")
  add_library(CLI11::CLI11 ALIAS osprey_cli11)

  # Debian ships no mingw build of mimalloc: Windows uses the default allocator.
  set(OSPREY_HAVE_MIMALLOC OFF)

  if(OSPREY_BUILD_TESTS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  endif()
else()
  find_package(fmt REQUIRED)
  find_package(nlohmann_json 3.10 REQUIRED)
  find_package(CLI11 REQUIRED)
  find_package(mimalloc REQUIRED)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  set(OSPREY_HAVE_MIMALLOC ON)
  if(OSPREY_BUILD_TESTS)
    find_package(GTest REQUIRED)
  endif()
endif()
