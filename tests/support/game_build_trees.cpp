/*
 * Writes small source trees that CMake can configure and compile: a checkout with runtime and IOP
 * sources, and a host project with the program's main. The two depend on each other, since the
 * host's main calls functions the checkout defines and its CMake project compiles sources from the
 * folder named by OSPREY_STAGE.
 */
#include "osprey/testing/game_build_trees.hpp"

#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::testing {
namespace {

namespace fs = std::filesystem;


}  // namespace

// The two CMakeLists.txt files declare projects without targets; the sources are compiled by the
// host project's globs instead. The functions return 40 and 2, which the host adds into its
// printed sum.
fs::path make_buildable_checkout(const fs::path& dir) {
  write_file(dir / "ps2xRuntime" / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(ps2xRuntime CXX)\n");
  write_file(dir / "ps2xRuntime" / "include" / "osprey_test_runtime.h", "#pragma once\nint osprey_test_runtime();\r\n");
  write_file(dir / "ps2xRuntime" / "src" / "lib" / "osprey_test_runtime.cpp",
      "#include \"osprey_test_runtime.h\"\r\nint osprey_test_runtime() { return 40; }\r\n");
  write_file(dir / "ps2xIOP" / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(ps2xIOP CXX)\n");
  write_file(dir / "ps2xIOP" / "src" / "osprey_test_iop.cpp", "int osprey_test_iop() { return 2; }\n");
  write_file(dir / "ps2xRecomp" / "tools" / "ghidra" / "ExportPS2Functions.java", "// export script\n");
  return dir;
}

fs::path make_buildable_runtime_host(const fs::path& dir) {
  // The executable is built only from what the globs find under OSPREY_STAGE, so main.cpp takes
  // part only once it has been staged there too.
  write_file(dir / "CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(osprey_test_host CXX)
file(GLOB_RECURSE staged CONFIGURE_DEPENDS "${OSPREY_STAGE}/ps2xRuntime/src/*.cpp" "${OSPREY_STAGE}/ps2xIOP/src/*.cpp")
add_executable(ps2EntryRunner ${staged})
target_include_directories(ps2EntryRunner PRIVATE "${OSPREY_STAGE}/ps2xRuntime/include")
set_target_properties(ps2EntryRunner PROPERTIES OUTPUT_NAME osprey-game SUFFIX ".exe"
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}")
)");
  // The sum is 42 plus whatever osprey_register_functions returns, so the program links only if
  // runtime, IOP and registration code are all compiled in.
  write_file(dir / "main.cpp", R"(#include <cstdio>
#include <cstdlib>

#include "osprey_test_runtime.h"
#include "ps2_recompiled_functions.h"

int osprey_register_functions();
int osprey_test_iop();

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("arg=%s\n", argv[i]);
  const char* names[] = {"OSPREY_FRAME_LIMIT_ADDR", "OSPREY_FRAME_LIMIT"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    std::printf("%s=%s\n", name, value ? value : "<unset>");
  }
  std::printf("sum=%d\n", osprey_test_runtime() + osprey_test_iop() + osprey_register_functions());
  std::fflush(stdout);
  std::fprintf(stderr, "game stderr line\n");
  const char* code = std::getenv("OSPREY_TEST_GAME_EXIT");
  return code ? std::atoi(code) : 0;
}
)");
  return dir;
}

}  // namespace osprey::testing
