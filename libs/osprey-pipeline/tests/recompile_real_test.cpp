// The recompile step with PS2Recomp's real ps2_recomp on the R5900 road
// program (without its symbols, as a disc holds it): a row named like a
// demangled template, rows that the recompiler leaves out, and the files
// that its renames give.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "osprey/elf/boot_elf.hpp"
#include "osprey/pipeline/function_map_format.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/r5900_symbols.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "recompiler_map_rule.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::read_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::string_view TEMPLATE_SYMBOL = "_Z3topIiiEiT_T0_";

/// functions.csv of the program's functions, each name passed through
/// `name_of`; the template function is named as Ghidra demangles it.
std::string map_of(const std::vector<osprey::testing::R5900Symbol>& symbols,
                   std::string (*name_of)(std::string_view)) {
  std::string csv = fmt::format("{}\n", FUNCTION_MAP_HEADER);
  for (const auto& s : symbols) {
    const std::string name = s.name == TEMPLATE_SYMBOL ? "top<int, int>" : s.name;
    csv += fmt::format("{},0x{:08X},0x{:08X},{}\n", name_of(name), s.start, s.start + s.size, s.size);
  }
  return csv;
}

/// Runs the step on the road program with this map; what it logged goes to `logged`.
Status recompile(const osprey::testing::TempDir& dir, const std::string& csv, std::uint64_t rows,
                 std::string* logged = nullptr) {
  const RecompileInput input{OSPREY_R5900_ROAD_ELF, "0000000000000000000000000000000000000000",
                             dir.write("map/functions.csv", csv), {}, rows};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  Status status = run_recompiler(OSPREY_REAL_PS2RECOMP, input, dir / "recomp");
  ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (logged) *logged = err;
  return status;
}

TEST(RealRecompiler, EveryMapRowBecomesAFunctionOrTheStepFails) {
  const auto symbols = osprey::testing::r5900_functions(read_file(OSPREY_R5900_ROAD_NM));
  ASSERT_EQ(symbols.size(), 6u);
  const auto& top = osprey::testing::r5900_function(symbols, TEMPLATE_SYMBOL);
  const struct {
    const char* what;
    std::string (*name_of)(std::string_view);
    bool fails;
  } cases[] = {
      // The recompiler reads "top<int" as the name and " int>" as the start,
      // skips the row and exits with 0: the step must not pass for a success.
      {"names written unchanged", [](std::string_view name) { return std::string(name); }, true},
      {"names as the map stage writes them", map_row_name, false},
  };
  for (const auto& c : cases) {
    const osprey::testing::TempDir dir;
    const Status status = recompile(dir, map_of(symbols, c.name_of), symbols.size());
    if (!c.fails) {
      EXPECT_TRUE(status) << c.what << ": " << status.error().message();
      continue;
    }
    ASSERT_FALSE(status) << c.what;
    const std::string& message = status.error().message();
    EXPECT_THAT(message, StartsWith("ps2_recomp generated 5 functions for the 6 rows of ")) << c.what;
    EXPECT_THAT(message, HasSubstr(fmt::format(", so it skipped rows of the map (the first: top<int, int> at 0x{:08X}, "
                                               "which it would write to top_int__int__0x{:x}.cpp); see ",
                                               top.start, top.start)))
        << c.what;
  }
}

TEST(RealRecompiler, RowsThatItLeavesOutByItsOwnRuleAreNotMissed) {
  const auto symbols = osprey::testing::r5900_functions(read_file(OSPREY_R5900_ROAD_NM));
  // A row in .rodata and one past every section: the recompiler keeps only
  // rows whose start an executable section holds.
  const std::string csv = map_of(symbols, map_row_name) + "table,0x00100120,0x0010012C,12\n" +
                          "far,0x00300000,0x00300010,16\n";
  const osprey::testing::TempDir dir;
  std::string logged;
  const Status status = recompile(dir, csv, symbols.size() + 2, &logged);
  EXPECT_TRUE(status) << status.error().message();
  EXPECT_THAT(logged, HasSubstr("INFO osprey_pipeline::recompile: recompile: ps2_recomp leaves out the map row "
                                "table at 0x00100120, which no executable section of the ELF holds"));
  EXPECT_THAT(logged, HasSubstr("leaves out the map row far at 0x00300000"));
}

TEST(RealRecompiler, EachKeptRowIsInTheFileItsNameGives) {
  const auto symbols = osprey::testing::r5900_functions(read_file(OSPREY_R5900_ROAD_NM));
  ASSERT_EQ(symbols.size(), 6u);
  // Names that the recompiler renames: a keyword, main, a reserved
  // identifier, Ghidra's own kind, one cut to length, one named after its entry.
  const std::string names[] = {"main",
                               "new",
                               "FUN_00100060",
                               std::string(TEMPLATE_SYMBOL),
                               "9" + std::string(150, 'a'),
                               fmt::format("entry_{:x}", symbols[5].start)};
  std::string csv = fmt::format("{}\n", FUNCTION_MAP_HEADER);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    csv += fmt::format("{},0x{:08X},0x{:08X},{}\n", names[i], symbols[i].start, symbols[i].start + symbols[i].size,
                       symbols[i].size);
  }
  const osprey::testing::TempDir dir;
  const Status status = recompile(dir, csv, symbols.size());
  ASSERT_TRUE(status) << status.error().message();

  const std::string elf_bytes = read_file(OSPREY_R5900_ROAD_ELF);
  const auto elf =
      elf::read_boot_elf(std::span(reinterpret_cast<const std::uint8_t*>(elf_bytes.data()), elf_bytes.size()));
  ASSERT_TRUE(elf);
  const auto sections = recompiler_sections(*elf);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const auto end = recompiled_function_end(sections, symbols[i].start, symbols[i].start + symbols[i].size);
    ASSERT_TRUE(end) << names[i];
    const std::string file = recompiled_file_name(names[i], symbols[i].start, *end);
    EXPECT_TRUE(fs::is_regular_file(dir / "recomp" / "src" / file)) << file;
  }
}

}  // namespace
}  // namespace osprey::pipeline
