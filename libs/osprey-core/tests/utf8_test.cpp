/*
 * Checks UTF-8 validation, lossy decoding and the escaping of control characters. The first test
 * runs one shared table through both the validator and the decoder, and then feeds the decoder's
 * output back to the validator. The second compares escaped text with what should be shown.
 */
#include "osprey/core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace osprey {
namespace {

// A macro, so that the replacement character can be joined to neighbouring string literals in the
// table.
#define R "\xEF\xBF\xBD"  // U+FFFD

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
  std::string lossy;
};

// One replacement stands for the longest valid start of a character, not for each byte. The
// cut-off E2 82 gives one, but E0 80 AF gives three, since 80 may not follow E0 and neither 80 nor
// AF can start a character.
const Utf8Case UTF8_CASES[] = {
    {"empty", "", true, ""},
    {"ascii", "plain text\r\n", true, "plain text\r\n"},
    {"two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"edges of the ranges", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", true, "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
    {"lone continuation", "a\x80z", false, "a" R "z"},
    {"overlong two bytes", "\xC0\xAF", false, R R},
    {"overlong three bytes", "\xE0\x80\xAF", false, R R R},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, R R R R},
    {"surrogate", "\xED\xA0\x80", false, R R R},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, R R R R},
    {"invalid lead bytes", "\xF5\xFF", false, R R},
    {"truncated at the end", "ok\xE2\x82", false, "ok" R},
    {"truncated before ascii", "\xF0\x9F\x98" "x", false, R "x"},
    // The maximal-subpart example of the Unicode standard.
    {"maximal subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", false,
     "a" R R R "b" R "c" R R "d"},
};

TEST(Utf8, ValidityAndLossyDecoding) {
  for (const auto& c : UTF8_CASES) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy) << c.name;
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes))) << c.name;
  }
}

#undef R

TEST(Utf8, EscapeControlsLeavesNoTerminalControl) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"cdrom0:\\SLES_123.45;1", "cdrom0:\\SLES_123.45;1"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\r\nnext\ttab\x7f", "line\\r\\nnext\\ttab\\x7f"},
      {"C1 \xc2\x9b" "31m and NEL \xc2\x85", "C1 \\u009b31m and NEL \\u0085"},
      {"\xc2\xa0 \xc3\xa9 stay", "\xc2\xa0 \xc3\xa9 stay"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_controls(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace osprey
