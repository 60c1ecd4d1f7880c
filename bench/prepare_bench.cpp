// The whole-`prepare` benchmark's helper (bench/prepare_bench.sh runs it).
//
//   osprey-prepare-bench setup <dir>
//     Writes, in <dir>, the synthetic disc of osprey-test-prepare and every tool
//     of the prepare road at the supported game's scale: a PS2Recomp checkout of
//     2,400 runtime and 500 IOP sources of 4-60 KB, a recompiler stand-in that
//     writes 76,000 function files of about 6.5 KB, and a runtime host whose
//     CMake project has one trivial target per staged source (so that the game
//     build is real CMake and Ninja over the whole stage, without compiling).
//     Prints the environment that `prepare` needs, one NAME=VALUE per line.
//
//   osprey-prepare-bench scan <src dir> <runs>
//     Times the recompile stage's output scan of <src dir> and prints
//     "<entries> <bytes> <best ms>".

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "known_game.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/game_build_trees.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey/testing/toolchain_trees.hpp"

namespace {

namespace fs = std::filesystem;
namespace t = osprey::testing;
using osprey::platform::path_to_utf8;

constexpr int RUNTIME_SOURCES = 2400;
constexpr int IOP_SOURCES = 500;
constexpr int FUNCTIONS = 76000;
constexpr int FUNCTION_BYTES = 6500;

/// Source text of `size` bytes, different for every `seed`.
std::string filler_source(std::uint32_t seed, std::size_t size) {
  std::string text = "// generated for the prepare benchmark\n";
  std::uint32_t x = seed * 2654435761u + 1;
  while (text.size() < size) {
    x = x * 1664525u + 1013904223u;
    text += "int v" + std::to_string(x) + " = " + std::to_string(x >> 7) + ";\n";
  }
  text.resize(size);
  return text;
}

/// A size from 4 to 60 KB for the i-th source.
std::size_t source_size(int i) { return 4000 + static_cast<std::size_t>((i * 7919) % 56000); }

void make_checkout(const fs::path& dir) {
  t::write_file(dir / "ps2xRuntime" / "CMakeLists.txt", "# staged, not built\n");
  t::write_file(dir / "ps2xIOP" / "CMakeLists.txt", "# staged, not built\n");
  for (int i = 0; i < RUNTIME_SOURCES; ++i) {
    const fs::path file = dir / "ps2xRuntime" / "src" / "lib" / ("part" + std::to_string(i % 40)) /
                          ("runtime" + std::to_string(i) + ".cpp");
    t::write_file(file, filler_source(static_cast<std::uint32_t>(i), source_size(i)));
  }
  for (int i = 0; i < IOP_SOURCES; ++i) {
    const fs::path file =
        dir / "ps2xIOP" / "src" / ("part" + std::to_string(i % 10)) / ("iop" + std::to_string(i) + ".cpp");
    t::write_file(file, filler_source(static_cast<std::uint32_t>(RUNTIME_SOURCES + i), source_size(i)));
  }
  t::write_file(dir / "ps2xRecomp" / "tools" / "ghidra" / "ExportPS2Functions.java", "// export script\n");
}

/// The runtime host: as the real runtime does, the runner's sources are
/// globbed again at every build; each staged source gets a trivial target.
void make_runtime_host(const fs::path& dir) {
  t::write_file(dir / "CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(osprey_bench_host NONE)
file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${OSPREY_STAGE}/ps2xRuntime/src/lib/*.cpp" "${OSPREY_STAGE}/ps2xIOP/src/*.cpp")
file(GLOB runner CONFIGURE_DEPENDS "${OSPREY_STAGE}/ps2xRuntime/src/runner/*.cpp")
list(APPEND sources ${runner})
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME_WE)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/o/${name}.o" COMMAND touch "${CMAKE_BINARY_DIR}/o/${name}.o"
                     DEPENDS "${source}" VERBATIM)
endforeach()
list(TRANSFORM sources REPLACE "^.*/([^/]*)\\.cpp$" "${CMAKE_BINARY_DIR}/o/\\1.o" OUTPUT_VARIABLE objects)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/osprey-game.exe" COMMAND touch "${CMAKE_BINARY_DIR}/osprey-game.exe"
                   DEPENDS ${objects} VERBATIM)
add_custom_target(ps2EntryRunner ALL DEPENDS "${CMAKE_BINARY_DIR}/osprey-game.exe")
)");
  t::write_file(dir / "main.cpp", "int main() { return 0; }\n");
}

void print_env(std::string_view name, const fs::path& path) {
  std::printf("%.*s=%s\n", static_cast<int>(name.size()), name.data(), path_to_utf8(path).c_str());
}

int setup(const fs::path& dir) {
  fs::create_directories(dir);
  t::IsoWriter writer;
  writer.file("SYSTEM.CNF", std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\n")
      .file(TEST_GAME_SERIAL, t::minimal_ps2_elf());
  if (auto written = writer.write(dir / "game.iso"); !written) {
    std::fprintf(stderr, "prepare_bench: %s\n", written.error().message().c_str());
    return 1;
  }
  const fs::path resources = dir / "resources";
  t::install_stand_in(resources / "tools" / "ps2_recomp.exe");
  make_checkout(resources / "third_party" / "PS2Recomp");
  make_runtime_host(resources / "runtime");
  t::make_vswhere(dir / "Program Files (x86)");
  t::install_cmd_shell(dir / "bin");

  print_env("OSPREY_RESOURCES", resources);
  print_env("OSPREY_GHIDRA_DIR", t::make_ghidra_install(dir / "tools" / "ghidra_12.1_PUBLIC"));
  print_env("JAVA_HOME", t::make_jdk(dir / "jdk-21.0.5", "21.0.5"));
  print_env("ProgramFiles(x86)", dir / "Program Files (x86)");
  print_env("STANDIN_VSWHERE_INSTALLATION", t::make_build_visual_studio(dir / "VS"));
  print_env("OSPREY_BENCH_BIN", dir / "bin");
  std::printf("STANDIN_PS2_RECOMP_FUNCTIONS=%d\nSTANDIN_PS2_RECOMP_FUNCTION_BYTES=%d\n", FUNCTIONS, FUNCTION_BYTES);
  // The function list names the record's bindings among the code's functions.
  std::printf("STANDIN_ANALYZEHEADLESS_FUNCTIONS=Name,Start,End,Size\\nentry,0x100000,0x100010,16\\n"
              "scePadRead,0x100010,0x100020,16\\nsceCdRead,0x100020,0x100040,32\\n\n");
  return 0;
}

int scan(const fs::path& src, int runs) {
  double best = 0;
  osprey::pipeline::GeneratedCode code;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto scanned = osprey::pipeline::scan_generated_code(src);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!scanned) {
      std::fprintf(stderr, "prepare_bench: %s\n", scanned.error().text.c_str());
      return 1;
    }
    code = std::move(*scanned);
    if (i == 0 || took.count() < best) best = took.count();
  }
  std::printf("%llu %llu %.1f\n", static_cast<unsigned long long>(code.entries),
              static_cast<unsigned long long>(code.total_bytes), best);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "setup" && argc == 3) return setup(argv[2]);
  if (mode == "scan" && argc == 4) return scan(argv[2], std::max(1, std::atoi(argv[3])));
  std::fprintf(stderr, "usage: %s setup <dir> | scan <src dir> <runs>\n", argv[0]);
  return 2;
}
