# Shared compile settings and small helpers for the project's targets.

add_library(osprey_warnings INTERFACE)
target_compile_options(osprey_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(WIN32)
  target_compile_definitions(osprey_warnings INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

# The platform layer's implementation files are chosen here, never by #ifdef.
set(OSPREY_PLATFORM "posix")
if(WIN32)
  set(OSPREY_PLATFORM "win32")
endif()

# The drive that absolute build-machine paths get when a program sees them:
# under the cross build the tests run in wine, where those folders are on
# drive Z:. Prefix such a path (a generator expression too) with it.
set(OSPREY_HOST_DRIVE "")
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(OSPREY_HOST_DRIVE "Z:")
endif()

# osprey_add_test(NAME SOURCES... LIBS... [PROPERTIES name value...]): a
# GoogleTest executable whose cases are registered with CTest, each with the
# given test properties; under the cross build they run in wine.
function(osprey_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} osprey_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "OSPREY_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp" ${ARG_PROPERTIES})
endfunction()
