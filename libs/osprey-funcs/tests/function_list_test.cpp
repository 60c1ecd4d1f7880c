/*
 * Tests reading a function list from text: which rows and numbers are accepted, and the exact
 * message for each kind of fault. parse_ok and parse_error reduce the result to plain rows or a
 * plain message for the tests to compare. The messages are matched word for word, so a change of
 * wording in the parser has to be made here too.
 */
#include "osprey/funcs/function_list.hpp"

#include <gtest/gtest.h>

#include <string>

namespace osprey::funcs {
namespace {

std::vector<MapRow> parse_ok(std::string_view text) {
  auto rows = parse_function_list(text);
  // The streamed part runs just when the check fails, so error() is not called on a result that
  // holds rows.
  EXPECT_TRUE(rows) << rows.error().message();
  return rows ? *rows : std::vector<MapRow>{};
}

// The counterpart of parse_ok: text that parses after all is recorded as a failure and gives an
// empty message.
std::string parse_error(std::string_view text) {
  auto rows = parse_function_list(text);
  EXPECT_FALSE(rows) << "parsed " << (rows ? rows->size() : 0) << " rows";
  return rows ? std::string() : rows.error().message();
}

TEST(FunctionList, ReadsRowsWithTheirFieldsFromTheRight) {
  // The last three fields are split off from the right and the rest is the name. The input also
  // mixes a CRLF line end, a blank line and a last row without a line end.
  const auto rows = parse_ok(
      " NAME,start,End,SIZE \r\n"
      "main,0x100000,0x100040,64\r\n"
      "\n"
      "operator,(),0x100,0x140,64\n"
      ",100040,0X1abc, +64 \n"
      "  spaced name  , 000000000100000 ,0x0,0");
  // Stops the test here on a wrong count, because the checks below index the rows.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (MapRow{"main", 0x100000, 0x100040, 64}));
  EXPECT_EQ(rows[1], (MapRow{"operator,()", 0x100, 0x140, 64})) << "the name keeps its commas";
  EXPECT_EQ(rows[2], (MapRow{"", 0x100040, 0x1abc, 64})) << "an empty name, no prefix, a capital prefix";
  EXPECT_EQ(rows[3], (MapRow{"spaced name", 0x100000, 0, 0})) << "fifteen digits with leading zeros";
}

TEST(FunctionList, HeaderAndEmptyFaults) {
  EXPECT_EQ(parse_error(""), "the function map is empty (no header line)");
  // A lone line end makes one empty line, not zero lines, so the fault is a wrong header and not
  // an empty map.
  EXPECT_EQ(parse_error("\n"), "the function map's header is , expected Name,Start,End,Size");
  // Case and outer spaces of the header are forgiven, but spaces after the commas are not.
  for (std::string_view header : {"Name,Start,End,Size,Extra", "Name;Start;End;Size", "Name, Start, End, Size"}) {
    EXPECT_EQ(parse_error(std::string(header) + "\nmain,0x100000,0x100040,64\n"),
              fmt::format("the function map's header is {}, expected Name,Start,End,Size", header));
  }
}

TEST(FunctionList, LineFaultsNameTheFileLineAndTheTrimmedRow) {
  struct Case {
    std::string_view row;
    std::string_view what;
  };
  // Fields are checked from left to right and the first fault is reported. A row of three commas
  // has its four fields, all empty, so it fails at the start address. 4294967296 is one more than
  // 32 bits can hold.
  const Case cases[] = {
      {"main,0x100000,64", "expected four fields"},
      {",,,", "bad start address"},  // a line of only commas
      {"main,,0x100040,64", "bad start address"},
      {"main,0x100000,+0x10,64", "bad end address"},  // the prefix only counts before any sign
      {"main,0x100000000,0x100040,64", "bad start address"},
      {"main,0x100000,1FFFFFFFF,64", "bad end address"},  // nine digits that do not fit
      {"main,0x100000,0x-10,64", "bad end address"},
      {"main,0x100000,0x,64", "bad end address"},
      {"main,0x100000,0x100040,0x40", "bad size"},
      {"main,0x100000,0x100040,-4", "bad size"},
      {"main,0x100000,0x100040,+", "bad size"},
      {"main,0x100000,0x100040,", "bad size"},
      {"main,0x100000,0x100040,4294967296", "bad size"},
  };
  for (const Case& c : cases) {
    // A blank line before the row still counts: the row is on file line 4.
    const std::string text = fmt::format("Name,Start,End,Size\nok,0x100000,0x100004,4\n\n  {} \n", c.row);
    // The row is expected without the spaces that the text above puts around it.
    EXPECT_EQ(parse_error(text), fmt::format("line 4: {}: {}", c.what, c.row)) << c.row;
  }
  EXPECT_EQ(parse_ok("Name,Start,End,Size\nbig,FFFFFFFF,0,4294967295\n").front(),
            (MapRow{"big", 0xFFFFFFFF, 0, 4294967295u}))
      << "the largest values still fit";
}

TEST(FunctionList, HugeNameIsReadAndQuotedShortInFaults) {
  const std::string name(10 * 1024 * 1024, 'n');
  const auto rows = parse_ok("Name,Start,End,Size\n" + name + ",0x100000,0x100040,64\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name.size(), name.size());

  // Parsed without parse_error, as the checks need the stored row as well as the message.
  auto bad = parse_function_list("Name,Start,End,Size\n" + name + ",0x100000,0x100040,sixty\n");
  ASSERT_FALSE(bad);
  const auto& line = std::get<FunctionMapError::Line>(bad.error().detail);
  EXPECT_EQ(line.line, 2u);
  EXPECT_EQ(line.what, BAD_SIZE);
  // The 24 bytes after the name are ",0x100000,0x100040,sixty".
  EXPECT_EQ(line.text.size(), name.size() + 24) << "the error keeps the whole row";
  const std::string message = bad.error().message();
  EXPECT_LT(message.size(), 300u) << "but quotes only its beginning";
  EXPECT_TRUE(message.starts_with("line 2: bad size: nnnn")) << message.substr(0, 40);
  EXPECT_TRUE(message.ends_with(fmt::format("... ({} bytes)", line.text.size()))) << message.substr(200);
}

TEST(FunctionList, QuotedRowIsNeverCutInsideACharacter) {
  std::string name(199, 'a');
  name += "\xC3\xA9";  // bytes 199 and 200: the cut would fall between them
  name += std::string(300, 'b');
  // The x in place of a start address makes the row fail, so that it gets quoted.
  const auto message = parse_error("Name,Start,End,Size\n" + name + ",x,0,0\n");
  // Byte 200 continues the character begun at byte 199, so the cut moves back to 199 and the whole
  // character is dropped.
  EXPECT_TRUE(message.starts_with("line 2: bad start address: " + std::string(199, 'a') + "..."));
}

TEST(ParseHex, PrefixSignAndDigits) {
  EXPECT_EQ(parse_hex_u32(" 0x00100000 "), 0x100000u);
  EXPECT_EQ(parse_hex_u32("+1f"), 0x1Fu);
  EXPECT_EQ(parse_hex_u32("0x+1f"), 0x1Fu) << "a sign may follow the prefix";
  // Once the first prefix is gone, the x of the second is no hex digit.
  EXPECT_EQ(parse_hex_u32("0x0x10"), std::nullopt) << "one prefix only";
  EXPECT_EQ(parse_hex_u32("-1"), std::nullopt);
  EXPECT_EQ(parse_hex_u32("+"), std::nullopt);
  EXPECT_EQ(parse_hex_u32(""), std::nullopt);
  EXPECT_EQ(parse_hex_u32("12 34"), std::nullopt);
  // The value has to fit, not the number of digits: sixteen leading zeros do no harm.
  EXPECT_EQ(parse_hex_u32("0000000000000000FFFFFFFF"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace osprey::funcs
