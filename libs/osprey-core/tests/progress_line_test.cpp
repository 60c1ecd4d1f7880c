/*
 * Runs a table of lines through parse_progress_line and checks that each one either yields counts,
 * a step and a detail, or no value at all.
 */
#include "osprey/core/progress_line.hpp"

#include <gtest/gtest.h>

namespace osprey {
namespace {

TEST(ProgressLine, RecognisesOnlyWellFormedLines) {
  struct Case {
    std::string line;
    bool progress;
    // Refused rows give just the line and the flag, so these fields keep their defaults and are
    // not compared.
    std::uint64_t done = 0, total = 0;
    std::string step, detail;
  };
  // The space after the total is required, and the step ends at the first colon: "map: a: b" gives
  // step "map" and detail "a: b".
  const Case cases[] = {
      {"PROGRESS 3/10 ghidra: Analyzing", true, 3, 10, "ghidra", "Analyzing"},
      {"PROGRESS 7/7 build", true, 7, 7, "build", ""},
      {"PROGRESS 7/7 build:", true, 7, 7, "build", ""},
      {"PROGRESS +1/+2 map: a: b", true, 1, 2, "map", "a: b"},
      {"PROGRESS 1/1 mystery: x", true, 1, 1, "mystery", "x"},
      {"PROGRESS 1/1 ", true, 1, 1, "", ""},
      {"PROGRESS -1/10 disc: x", false},
      {"PROGRESS 310 disc: x", false},
      {"PROGRESS /10 disc: x", false},
      {"PROGRESS 3/ disc: x", false},
      {"PROGRESS 3/10", false},
      {"PROGRESS ", false},
      {"PROGRESS", false},
      {" PROGRESS 3/10 disc: x", false},
      {"progress 3/10 disc: x", false},
      {"PROGRESS 99999999999999999999/1 disc: x", false},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_progress_line(c.line);
    // Stops the test on a mismatch, before a missing value could be read below.
    ASSERT_EQ(parsed.has_value(), c.progress) << c.line;
    if (!parsed) continue;
    EXPECT_EQ(parsed->done, c.done) << c.line;
    EXPECT_EQ(parsed->total, c.total) << c.line;
    EXPECT_EQ(parsed->step, c.step) << c.line;
    EXPECT_EQ(parsed->detail, c.detail) << c.line;
  }
}

}  // namespace
}  // namespace osprey
