/*
 * Tests the stubs list of ghidra-config.toml and the runtime bindings that are added to it, both
 * written as handler@0xADDR. One group parses lists from text or from a file and pins the error
 * chains. The other compares binding tables with the Start addresses of a functions.csv, then
 * appends the tables to a stubs list. Most map files are generated from the binding table itself,
 * so they follow it when it changes.
 */
#include "osprey/pipeline/runtime_bindings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using testing::TempDir;
using Stubs = std::vector<std::string>;

// A parse error is recorded without ending the test, and the empty list returned lets the
// remaining cases run.
Stubs stubs_of(std::string_view text) {
  auto stubs = parse_stubs(text);
  EXPECT_TRUE(stubs) << (stubs ? "" : stubs.error().message());
  return stubs ? *stubs : Stubs{};
}

TEST(Stubs, ReadsTheListOfTheGeneralSection) {
  struct Case {
    const char* what;
    std::string_view text;
    Stubs expected;
  };
  // The parser works by lines: items count only on lines after the key's, and a bracket closed on
  // the key line ends the list, so the quoted line after it is not read.
  const Case cases[] = {
      {"items with commas, blank and comment lines between them",
       "[general]\r\nname = \"x\"\nstubs = [\n  \"memcpy@0x00100000\",\n\n  # libc\n  \"a_B9@0xABCDEF01\" ,,\n]\n",
       {"memcpy@0x00100000", "a_B9@0xABCDEF01"}},
      {"a one-line empty list", "[general]\nstubs = [  ]\n\"x@0x00000000\"\n", {}},
      {"an item on the key line is ignored", "[general]\nstubs = [\"first@0x00000001\",\n\"second@0x00000002\"\n]", {"second@0x00000002"}},
      {"no stubs key in [general]", "[general]\nother = 1\n[more]\nstubs = [\n\"x@0x00000000\"\n]\n", {}},
      {"another section first", "[other]\nstubs = [\n\"x@0x00000000\"\n]\n", {}},
      {"no section header at all", "stubs=[\n\"x@0x00000000\"\n]\n", {"x@0x00000000"}},
      {"the key word repeated", "stubsstubs = [\n\"x@0x00000000\"\n]\n", {"x@0x00000000"}},
      {"a longer key is another key", "stubs_extra = [\n\"x@0x00000000\"\n]\n", {}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(stubs_of(c.text), c.expected) << c.what;
}

TEST(Stubs, FaultsCarryTheFileAndTheItem) {
  struct Case {
    std::string_view item;
    std::string message;
  };
  // An address needs a lower-case 0x and eight hex digits, and a handler name must be non-empty
  // and without a hyphen. The lone quote shows that one character cannot serve as both opening and
  // closing quote.
  const Case cases[] = {
      {"\"short@0x1234\"", "not handler@0xADDR: short@0x1234"},
      {"\"@0x00100000\"", "not handler@0xADDR: @0x00100000"},
      {"\"bad-name@0x00100000\"", "not handler@0xADDR: bad-name@0x00100000"},
      {"\"name@0X00100000\"", "not handler@0xADDR: name@0X00100000"},
      {"\"name@0x0010000g\"", "not handler@0xADDR: name@0x0010000g"},
      {"name@0x00100000", "not a quoted string: name@0x00100000"},
      {"\"", "not a quoted string: \""},
  };
  TempDir dir;
  const std::string context = "reading the stubs list in " + platform::path_to_utf8(dir / "ghidra-config.toml");
  for (const Case& c : cases) {
    // A good item comes first, so the fault must be tied to the second one; the expected message
    // has neither the indentation nor the trailing comma.
    dir.write("ghidra-config.toml", fmt::format("[general]\nstubs = [\n  \"ok@0x00100000\",\n  {},\n]\n", c.item));
    const auto stubs = read_stubs(dir.path());
    ASSERT_FALSE(stubs) << c.item;
    // The chain runs from the outside in: the file being read, then the item at fault.
    EXPECT_EQ(stubs.error().chain(), (std::vector<std::string>{context, c.message}));
  }

  dir.write("ghidra-config.toml", "[general]\nstubs = [\n  \"ok@0x00100000\",\n");
  const auto open = read_stubs(dir.path());
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().chain(), (std::vector<std::string>{context, "the list is not closed"}));

  std::filesystem::remove(dir / "ghidra-config.toml");
  const auto missing = read_stubs(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "reading " + platform::path_to_utf8(dir / "ghidra-config.toml"));
}

/// A functions.csv that holds every binding but the ones named.
std::string map_without(std::initializer_list<std::string_view> left_out, bool lower_case = false) {
  std::string csv = "Name,Start,End,Size\n";
  for (std::string_view binding : iso::RUNTIME_BINDINGS) {
    // The whole text is compared, name and address, so a misspelt entry in left_out would leave
    // nothing out.
    if (std::ranges::find(left_out, binding) != left_out.end()) continue;
    // For sceSifGetSreg@0x00350210 this keeps 00350210, the digits after the prefix.
    std::string address(binding.substr(binding.find("@0x") + 3));
    if (lower_case) std::ranges::transform(address, address.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    // End is zero in these rows, so a passing check shows that the match does not rest on a
    // function's range.
    csv += fmt::format("{},0x{},0x{:08X},4\n", binding.substr(0, binding.find('@')), address, 0);
  }
  return csv;
}

TEST(RuntimeBindings, CheckNamesEveryMissingBindingInTableOrder) {
  TempDir dir;
  const auto csv = dir.write("functions.csv", map_without({}));
  EXPECT_TRUE(check_runtime_bindings(csv, iso::RUNTIME_BINDINGS));
  dir.write("functions.csv", map_without({}, true));
  EXPECT_TRUE(check_runtime_bindings(csv, iso::RUNTIME_BINDINGS)) << "lower-case digits in the map";

  // Named here in the reverse of the expected order, so the message can only pass if it follows
  // the table.
  dir.write("functions.csv", map_without({"scePadRead@0x00130AB8", "sceSifGetSreg@0x00350210"}));
  const auto checked = check_runtime_bindings(csv, iso::RUNTIME_BINDINGS);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().chain(),
            std::vector<std::string>{
                "these runtime bindings name no function in the map: sceSifGetSreg@0x00350210, scePadRead@0x00130AB8"});

  std::filesystem::remove(csv);
  EXPECT_EQ(check_runtime_bindings(csv, iso::RUNTIME_BINDINGS).error().message(), "reading " + platform::path_to_utf8(csv));
}

TEST(RuntimeBindings, TheGamesOwnTableIsCheckedAndAppended) {
  // A record of another game: only its own bindings count.
  constexpr std::array<std::string_view, 2> own = {"a@0x00100000", "b@0x00100010"};
  TempDir dir;
  // The first binding is present, so only the second may be reported, and nothing from the larger
  // built-in table.
  const auto csv = dir.write("functions.csv", "Name,Start,End,Size\na,0x00100000,0x00100010,16\n");
  const auto checked = check_runtime_bindings(csv, own);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "these runtime bindings name no function in the map: b@0x00100010");
  dir.write("functions.csv", "Name,Start,End,Size\na,0x00100000,0x00100010,16\nb,0x00100010,0x00100020,16\n");
  EXPECT_TRUE(check_runtime_bindings(csv, own));

  Stubs stubs{"h@0x00100040"};
  append_runtime_bindings(stubs, own);
  // Existing stubs stay in front and the bindings follow in table order.
  EXPECT_EQ(stubs, (Stubs{"h@0x00100040", "a@0x00100000", "b@0x00100010"}));
}

TEST(RuntimeBindings, MapStartsReadTheStartFieldFromTheRight) {
  // Start is the third field from the right, which is why commas in a name do no harm. The last
  // row has no line end and no 0x; its +1f is still read as hexadecimal, giving 0x1F. The header
  // row yields nothing.
  const auto starts = map_starts(
      "Name,Start,End,Size\n"
      "a,0x0x00100000,0x00100010,16\n"  // repeated prefixes go
      "b,0X00100020,0x00100030,16\n"    // an upper-case X does not
      "c, 0x00100040,0x00100050,16\n"   // nor does white space
      "operator,(),0x00350210,0x00350220,16\n"  // a comma in the name is part of the name
      "top<int, int>,0x00350300\n"              // too few fields
      "nocomma\n"
      "e,+1f,0x20,16");
  EXPECT_EQ(starts, (std::unordered_set<std::uint32_t>{0x100000, 0x350210, 0x1F}));
}

TEST(RuntimeBindings, AppendKeepsDuplicates) {
  Stubs stubs{"sceSifGetSreg@0x00350210"};
  append_runtime_bindings(stubs, iso::RUNTIME_BINDINGS);
  // One stub was there already, so the table adds 68, including a second copy of that same stub at
  // index 1.
  ASSERT_EQ(stubs.size(), 69u);
  EXPECT_EQ(stubs[1], "sceSifGetSreg@0x00350210");
  EXPECT_EQ(stubs.back(), "scePadGetModVersion@0x001316B8");
}

}  // namespace
}  // namespace osprey::pipeline
