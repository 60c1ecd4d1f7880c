/*
 * Checks that the end of a log comes back as its last lines joined by line feeds, and as empty
 * text when the file cannot be used.
 */
#include "osprey/pipeline/log_tail.hpp"

#include <gtest/gtest.h>

#include <string>

#include "osprey/core/line_assembler.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using osprey::testing::TempDir;

TEST(LogTail, LastLinesWithoutTheirLineEnds) {
  // In the last row a line of 4 MiB is cut to MAX_LINE_BYTES plus the mark, yet still counts as
  // one line.
  const struct {
    std::string content;
    std::size_t count;
    std::string tail;
  } cases[] = {
      {"a\nb\nc\n", 2, "b\nc"},
      {"a\nb\nc", 2, "b\nc"},         // no final line feed
      {"a\r\nb\r\nc\r\n", 5, "a\nb\nc"},  // CR LF, fewer lines than asked for
      {"a\n\nb\n", 2, "\nb"},         // an empty line counts
      {"a\rb\n", 1, "a\rb"},          // a lone CR stays
      {"", 3, ""},
      {"a\nb\n", 0, ""},
      {std::string(4 << 20, 'x') + "\nb\n", 2, std::string(MAX_LINE_BYTES, 'x') + std::string(LINE_CUT_MARK) + "\nb"},
  };
  const TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.write("log.txt", c.content);
    // Only 40 bytes are shown on failure, because of that long row.
    EXPECT_EQ(log_tail(path, c.count), c.tail) << c.content.substr(0, 40);
  }
}

TEST(LogTail, MissingOrNotUtf8GivesNothing) {
  const TempDir dir;
  EXPECT_EQ(log_tail(dir / "missing.log", 30), "");
  EXPECT_EQ(log_tail(dir.write("bad.log", "ok\n\xff\xfe\n"), 30), "");
}

}  // namespace
}  // namespace osprey::pipeline
