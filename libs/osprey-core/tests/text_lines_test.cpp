/*
 * Checks how text is cut into lines and how Unicode white space is trimmed, using small literal
 * inputs.
 */
#include "osprey/core/text_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osprey {
namespace {

// Copies each piece into a string, so results can be compared with plain lists.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : split_lines(text)) out.emplace_back(line);
  return out;
}

TEST(SplitLines, CutsAfterLineFeedsAndDropsOneCarriageReturn) {
  using L = std::vector<std::string>;
  EXPECT_EQ(lines(""), L{});
  // A lone line feed ends one empty line, whereas empty text has no lines.
  EXPECT_EQ(lines("\n"), L{""});
  EXPECT_EQ(lines("a\r\nb"), (L{"a", "b"})) << "a last line without a line feed counts";
  // The final line feed closes "b" and opens no further line, but the empty line in the middle is
  // kept.
  EXPECT_EQ(lines("a\n\nb\n"), (L{"a", "", "b"}));
  EXPECT_EQ(lines("a\r\r\n"), L{"a\r"}) << "only one carriage return goes";
  EXPECT_EQ(lines("a\r"), L{"a\r"}) << "a carriage return without a line feed stays";
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnBothEnds) {
  EXPECT_EQ(trim(" \t\v\f\r\n x y \n"), "x y");
  EXPECT_EQ(trim("\xC2\xA0name\xE3\x80\x80"), "name") << "no-break and ideographic spaces";
  EXPECT_EQ(trim("\xE2\x80\xAFname\xE2\x80\xA8\xC2\x85"), "name");
  // This character shares its lead byte with the no-break space, so trimming has to compare whole
  // characters, not single bytes.
  EXPECT_EQ(trim("\xC2\xA9"), "\xC2\xA9") << "other non-ASCII characters stay";
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim_start("\xE2\x81\x9F\t x \xC2\xA0"), "x \xC2\xA0") << "the end stays";
}

}  // namespace
}  // namespace osprey
