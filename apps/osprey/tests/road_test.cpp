// The road through the real recompiler: osprey-test-road prepares the R5900
// road program's disc up to the recompile step with the Ghidra stand-in
// writing the function list from the program's symbols and PS2Recomp's real
// ps2_recomp; the generated C++ is compiled (syntax only) against the
// runtime's headers of the PS2Recomp copy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "known_game.hpp"
#include "osprey/core/text_lines.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/pipeline/function_map_format.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/r5900_symbols.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey/testing/toolchain_trees.hpp"
#include "osprey_process.hpp"
#include "prepare_game.hpp"
#include "road_game.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using cli::testing::clean_env;
using cli::testing::lines_of;
using cli::testing::native_text;
using cli::testing::Outcome;
using cli::testing::run_program;
using osprey::testing::read_file;
using osprey::testing::TempDir;

const fs::path OSPREY_ROAD = OSPREY_TEST_ROAD_EXE;
const fs::path CHECKOUT = OSPREY_PS2RECOMP_TEST_SOURCES;

struct MapRowText {
  std::string name;
  std::uint32_t start = 0;
};

/// The rows of functions.csv, read from the right as the map stage reads them.
std::vector<MapRowText> map_rows(const std::string& csv) {
  std::vector<MapRowText> rows;
  const auto lines = split_lines(csv);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = pipeline::split_map_row(lines[i]);
    if (!fields) continue;
    rows.push_back({std::string((*fields)[0]), static_cast<std::uint32_t>(std::stoul(std::string((*fields)[1]), nullptr, 16))});
  }
  return rows;
}

/// The generated files whose names end with the recompiler's suffix for
/// the function at `start`.
std::vector<fs::path> files_of_function(const fs::path& src, std::uint32_t start) {
  const std::string suffix = fmt::format("_0x{:x}.cpp", start);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(src)) {
    if (entry.path().filename().string().ends_with(suffix)) files.push_back(entry.path());
  }
  return files;
}

/// Compiles every file for syntax only, four at a time; the failures' output.
std::string syntax_failures(const std::vector<fs::path>& files, const fs::path& src) {
  const std::vector<std::string> flags = {
      "-std=c++20", "-fsyntax-only", "-I" + src.string(), "-I" + (CHECKOUT / "ps2xRuntime" / "include").string(),
      "-I" + (CHECKOUT / "ps2xRuntime" / "src" / "lib" / "Kernel").string(),
      "-I" + (CHECKOUT / "ps2xIOP" / "include").string()};
  std::string failures;
  for (std::size_t first = 0; first < files.size(); first += 4) {
    std::vector<osprey::testing::CapturingChild> running;
    for (std::size_t i = first; i < std::min(first + 4, files.size()); ++i) {
      platform::Command command;
      command.program = OSPREY_HOST_CXX;
      command.args = flags;
      command.args.push_back(files[i].string());
      auto child = osprey::testing::CapturingChild::start(command);
      if (!child) return "cannot start " + command.program.string() + ": " + child.error().text;
      running.push_back(std::move(*child));
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
      auto done = running[i].finish();
      if (!done || done->code != 0) failures += files[first + i].string() + ":\n" + (done ? done->err : "") + "\n";
    }
  }
  return failures;
}

TEST(RealRecompilerRoad, PreparesTheDiscThroughPs2RecompAndSkipsTheSecondTime) {
  const TempDir dir = TempDir::outside_repo();
  const fs::path iso = dir / "road.iso";
  const fs::path root = dir / "cache" / WORKSPACE_SERIAL;
  osprey::testing::IsoWriter writer;
  writer.file("SYSTEM.CNF", std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\n")
      .file(TEST_GAME_SERIAL, read_file(OSPREY_R5900_ROAD_ELF));
  ASSERT_TRUE(writer.write(iso));

  platform::Environment env = clean_env();
  env.set("NO_COLOR", "1");
  env.set("OSPREY_CACHE_DIR", native_text(dir / "cache"));
  env.set("OSPREY_DATA_DIR", native_text(dir / "data"));
  env.set("OSPREY_PS2RECOMP_EXE", OSPREY_REAL_PS2RECOMP);
  env.set("OSPREY_PS2RECOMP_SRC", native_text(CHECKOUT));
  env.set("OSPREY_RESOURCES", native_text(dir / "resources"));
  osprey::testing::make_runtime_host(dir / "resources" / "runtime");
  env.set("OSPREY_GHIDRA_DIR", native_text(osprey::testing::make_ghidra_install(dir / "ghidra_12.1_PUBLIC")));
  env.set("JAVA_HOME", native_text(osprey::testing::make_jdk(dir / "jdk-21.0.5", "21.0.5")));
  env.set(osprey::testing::stand_in_knob("analyzeheadless", "SYMBOLS"), OSPREY_R5900_ROAD_NM);

  const Outcome first = run_program(OSPREY_ROAD, {"prepare", iso.string(), "--until", "recompile"}, env);
  ASSERT_EQ(first.code, 0) << first.out << first.err << read_file(root / "recomp" / "ps2_recomp.log");
  EXPECT_EQ(lines_of(first.out).back(), "prepared: " + root.string());

  const fs::path src = root / "recomp" / "src";
  for (const char* name : {"register_functions.cpp", "ps2_recompiled_functions.h", "ps2_recompiled_stubs.h"}) {
    EXPECT_TRUE(fs::is_regular_file(src / name)) << name;
  }
  // Every row of the map became one function, the one with a demangled
  // template name among them.
  const auto rows = map_rows(read_file(root / "map" / "functions.csv"));
  const auto symbols = osprey::testing::r5900_functions(read_file(OSPREY_R5900_ROAD_NM));
  ASSERT_GE(rows.size(), symbols.size());
  std::vector<std::string> names;
  for (const MapRowText& row : rows) {
    EXPECT_THAT(files_of_function(src, row.start), SizeIs(1)) << row.name;
    names.push_back(row.name);
  }
  EXPECT_THAT(names, Contains("top<int; int>"));
  // The record's binding makes guest_print a call of the runtime's stub.
  const auto bound = osprey::testing::r5900_function(symbols, ROAD_BOUND_FUNCTION).start;
  const auto stub_files = files_of_function(src, bound);
  ASSERT_THAT(stub_files, SizeIs(1));
  EXPECT_THAT(read_file(stub_files.front()), HasSubstr("ps2_stubs::puts(rdram, ctx, runtime);"));

  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(src)) {
    if (entry.path().extension() == ".cpp") sources.push_back(entry.path());
  }
  EXPECT_EQ(syntax_failures(sources, src), "");

  const Outcome second = run_program(OSPREY_ROAD, {"prepare", iso.string(), "--until", "recompile"}, env);
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_THAT(second.err, HasSubstr("recompile: skipped, the generated code is up to date"));
}

}  // namespace
}  // namespace osprey::cli
