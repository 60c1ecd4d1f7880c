// The recompile step with PS2Recomp's real ps2_recomp on the R5900 road
// program (without its symbols, as a disc holds it), whose map has a row
// named like a demangled template.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "osprey/pipeline/function_map_format.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/r5900_symbols.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::read_file;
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

TEST(RealRecompiler, EveryMapRowBecomesAFunctionOrTheStepFails) {
  const auto symbols = osprey::testing::r5900_functions(read_file(OSPREY_R5900_ROAD_NM));
  ASSERT_EQ(symbols.size(), 6u);
  const struct {
    const char* what;
    std::string (*name_of)(std::string_view);
    std::string failure;  ///< empty: success
  } cases[] = {
      // The recompiler reads "top<int" as the name and " int>" as the start,
      // skips the row and exits with 0: the step must not pass for a success.
      {"names written unchanged", [](std::string_view name) { return std::string(name); },
       "ps2_recomp generated 5 functions for the 6 rows of "},
      {"names as the map stage writes them", map_row_name, ""},
  };
  for (const auto& c : cases) {
    const osprey::testing::TempDir dir;
    const RecompileInput input{OSPREY_R5900_ROAD_ELF, "0000000000000000000000000000000000000000",
                               dir.write("map/functions.csv", map_of(symbols, c.name_of)), {}, symbols.size()};
    ::testing::internal::CaptureStdout();
    const Status status = run_recompiler(OSPREY_REAL_PS2RECOMP, input, dir.mkdir("recomp"));
    ::testing::internal::GetCapturedStdout();
    if (c.failure.empty()) {
      EXPECT_TRUE(status) << c.what << ": " << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.what;
      EXPECT_THAT(status.error().message(), StartsWith(c.failure)) << c.what;
    }
  }
}

}  // namespace
}  // namespace osprey::pipeline
