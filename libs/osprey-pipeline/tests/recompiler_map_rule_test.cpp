/*
 * Checks, on plain values and without running any tool, the functions that predict what the
 * recompiler does with a map row. They build on each other: the sections come from the ELF, the
 * sections decide whether a row is kept and where it ends, and name, start and that end give the
 * name of the generated file. The last test goes the other way and reads an address back out of a
 * file name.
 */
#include "recompiler_map_rule.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace osprey::pipeline {
namespace {

TEST(RecompiledFunctionEnd, TheRecompilersRuleForARow) {
  // The top section ends at 0xFFFFF000 + 0x1000, which wraps to 0 in 32 bits, so no start lies
  // below its end.
  const std::vector<RecompilerSection> sections = {
      {0x1000, 0x100, false},        // data
      {0x100000, 0x1000, true},      // code
      {0xFFFFF000, 0x1000, true},    // reaches the top: the recompiler's 32-bit compare holds nothing
  };
  struct Case {
    const char* what;
    std::uint32_t start;
    std::uint32_t end;
    std::optional<std::uint32_t> kept_end;
  };
  // An empty or reversed range grows to 4 bytes, but never past its section: 0x100FFE + 4 would be
  // 0x101002, so the end stays at 0x101000.
  const Case cases[] = {
      {"inside its section", 0x100010, 0x100020, 0x100020},
      {"an end of 0 is the section's end", 0x100010, 0, 0x101000},
      {"an end past the section is cut there", 0x100010, 0x200000, 0x101000},
      {"an empty range becomes one instruction", 0x100010, 0x100010, 0x100014},
      {"an end before the start too", 0x100010, 0x100000, 0x100014},
      {"no room for an instruction: the section's end", 0x100FFE, 0x100FFE, 0x101000},
      {"in a data section", 0x1010, 0x1020, std::nullopt},
      {"in no section", 0x300000, 0x300010, std::nullopt},
      {"in the section at the top", 0xFFFFF800, 0xFFFFF900, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(recompiled_function_end(sections, c.start, c.end), c.kept_end) << c.what;

  // Without an executable section any section holds functions.
  const std::vector<RecompilerSection> no_code = {{0x1000, 0x100, false}};
  EXPECT_EQ(recompiled_function_end(no_code, 0x1010, 0x1020), 0x1020u);
  EXPECT_EQ(recompiled_function_end(no_code, 0x2000, 0x2010), std::nullopt);
}

TEST(RecompilerSections, TheSegmentsStandInForMissingSections) {
  elf::BootElf with_sections;
  with_sections.sections = {{".text", 0x100000, 0x120, true, false}, {".bss", 0x110130, 0x10, false, true}};
  // The segment covers the same code as .text. If segments were added to the sections instead of
  // only replacing missing ones, the list would have more than two entries.
  with_sections.segments = {{0x100000, 0x1000, 0x120, 0x120, 5}};
  const auto listed = recompiler_sections(with_sections);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(listed[0].addr == 0x100000 && listed[0].size == 0x120 && listed[0].code);
  EXPECT_TRUE(listed[1].addr == 0x110130 && listed[1].size == 0x10 && !listed[1].code);

  elf::BootElf without;
  // The first segment has 0x100 bytes in the file and 0x300 in memory, which leaves 0x200
  // zero-filled bytes from 0x100100. Flags 5 are read and execute, 6 read and write.
  without.segments = {{0x100000, 0x1000, 0x100, 0x300, 5}, {0x200000, 0x2000, 0x40, 0x40, 6}};
  const auto from_segments = recompiler_sections(without);
  ASSERT_EQ(from_segments.size(), 3u);
  // The file part of an executable segment, its zero-filled rest, a data segment.
  EXPECT_TRUE(from_segments[0].addr == 0x100000 && from_segments[0].size == 0x100 && from_segments[0].code);
  EXPECT_TRUE(from_segments[1].addr == 0x100100 && from_segments[1].size == 0x200 && !from_segments[1].code);
  EXPECT_TRUE(from_segments[2].addr == 0x200000 && from_segments[2].size == 0x40 && !from_segments[2].code);
}

TEST(RecompiledFileName, AsTheRecompilerNamesItsFiles) {
  struct Case {
    std::string name;
    std::uint32_t start;
    std::uint32_t end;
    std::string file;
  };
  // The suffix "_0x100000.cpp" takes 13 characters, which leaves 87 for the name. Names of 150 and
  // of 87 letters therefore end up in the same file.
  const Case cases[] = {
      {"sum_to", 0x1000A4, 0x1000F4, "sum_to_0x1000a4.cpp"},
      {"top<int; int>", 0x100070, 0x1000A4, "top_int__int__0x100070.cpp"},
      {"caf\xC3\xA9", 0x100000, 0x100010, "caf___0x100000.cpp"},  // bytes outside ASCII
      {"9lives", 0x100000, 0x100010, "_9lives_0x100000.cpp"},
      {"", 0x100000, 0x100010, "func_0x100000.cpp"},
      {"main", 0x100000, 0x100010, "ps2_main_0x100000.cpp"},
      {"delete", 0x100000, 0x100010, "ps2_delete_0x100000.cpp"},
      {"__start", 0x100000, 0x100010, "ps2___start_0x100000.cpp"},
      {"_Zfoo", 0x100000, 0x100010, "ps2__Zfoo_0x100000.cpp"},
      {"_start", 0x100000, 0x100010, "_start_0x100000.cpp"},
      {"entry_100008", 0x100008, 0x100040, "entry_100008_0x100040.cpp"},  // told apart by its end
      {"entry_100008", 0x100010, 0x100040, "entry_100008_0x100010.cpp"},
      // At most 100 characters: the name is cut, the address kept.
      {std::string(150, 'a'), 0x100000, 0x100010, std::string(87, 'a') + "_0x100000.cpp"},
      {std::string(87, 'a'), 0x100000, 0x100010, std::string(87, 'a') + "_0x100000.cpp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recompiled_file_name(c.name, c.start, c.end), c.file) << c.name;
    EXPECT_LE(recompiled_file_name(c.name, c.start, c.end).size(), 100u);
  }
}

TEST(RecompiledFileAddress, TheAddressAtTheEndOfAFunctionFile) {
  EXPECT_EQ(recompiled_file_address("top_int__int__0x100070.cpp"), 0x100070u);
  // With two addresses in the name, the last one counts.
  EXPECT_EQ(recompiled_file_address("a_0x1_0x20.cpp"), 0x20u);
  // Refused are names without an address, without digits after 0x, with digits that are not
  // hexadecimal or with another extension, and 0x100000000, which needs 33 bits.
  for (const char* other : {"register_functions.cpp", "ps2_recompiled_functions.h", "x_0x.cpp", "x_0x10.h",
                            "x_0xZZ.cpp", "x_0x100000000.cpp"}) {
    EXPECT_EQ(recompiled_file_address(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace osprey::pipeline
