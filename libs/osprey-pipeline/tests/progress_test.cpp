/*
 * Checks the one-line progress messages in both directions: progress_line formats a step's counter
 * and detail, and parse_progress_line must recover the values as they were printed, after clamping
 * and joining, not as they were passed in.
 */
#include "osprey/pipeline/progress.hpp"

#include <gtest/gtest.h>

namespace osprey::pipeline {
namespace {

struct LineCase {
  std::uint64_t done;
  std::uint64_t total;
  std::string_view detail;
  std::string_view expected;
};

TEST(ProgressLine, ClampsAndKeepsOneLine) {
  // A total of 0 becomes 1 and done is cut to the total, so 5 of 0 prints 1/1 and 0 of 0 prints
  // 0/1. Each CR or LF in the detail turns into one space, hence two at the end of the last case.
  const LineCase cases[] = {
      {0, 10, "0 of 10 MB", "PROGRESS 0/10 extract: 0 of 10 MB\n"},
      {5, 0, "x", "PROGRESS 1/1 extract: x\n"},
      {7, 3, "x", "PROGRESS 3/3 extract: x\n"},
      {0, 0, "0 of 0 MB", "PROGRESS 0/1 extract: 0 of 0 MB\n"},
      {18446744073709551615u, 18446744073709551615u, "", "PROGRESS 18446744073709551615/18446744073709551615 extract: \n"},
      {1, 1, "two\nlines\r\n", "PROGRESS 1/1 extract: two lines  \n"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(progress_line("extract", c.done, c.total, c.detail), c.expected) << c.done << "/" << c.total;
  }
}

// What the stages print is what the launcher reads: each step's line, with
// its clamped counter and a detail made one line, parses back.
TEST(ProgressLine, EveryLineThePipelinePrintsReadsBack) {
  struct Case {
    std::uint64_t done, total;
    std::string_view detail;
    ProgressLine read;
  };
  const Case cases[] = {
      {3, 10, "3 of 10 files", {3, 10, "", "3 of 10 files"}},
      {5, 0, "", {1, 1, "", ""}},
      {7, 3, " a: b: ", {3, 3, "", " a: b: "}},
      {12, UINT64_MAX, "trailing:", {12, UINT64_MAX, "", "trailing:"}},
      {1, 1, "two\nlines\r", {1, 1, "", "two lines "}},
  };
  for (const std::string_view step : STEP_IDS) {
    for (const Case& c : cases) {
      std::string line = progress_line(step, c.done, c.total, c.detail);
      ASSERT_TRUE(line.ends_with('\n'));
      line.pop_back();
      ProgressLine expected = c.read;
      // The table leaves the step empty because its cases run for every id in STEP_IDS.
      expected.step = step;
      EXPECT_EQ(parse_progress_line(line), expected) << line;
    }
  }
}

}  // namespace
}  // namespace osprey::pipeline
