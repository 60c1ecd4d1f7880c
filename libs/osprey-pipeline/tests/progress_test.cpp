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

}  // namespace
}  // namespace osprey::pipeline
