// The map stage on a real R5900 executable, compiled from the test support's
// sample program when the tests are built. Its own symbol table, with some
// functions taken out, stands in for Ghidra's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "osprey/core/whole_file.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/funcs/function_list.hpp"
#include "osprey/funcs/map_stage.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/r5900_symbols.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::funcs {
namespace {

using testing::R5900Symbol;

const elf::ElfSection* section(const elf::BootElf& elf, std::string_view name) {
  const auto it = std::ranges::find(elf.sections, name, &elf::ElfSection::name);
  return it == elf.sections.end() ? nullptr : &*it;
}

iso::AddrRange range_of(const elf::ElfSection& s) { return {s.addr, s.addr + s.size}; }

TEST(R5900Sample, DiscoveryFindsTheFunctionsTakenOutOfTheList) {
  const auto bytes = read_file_bytes(platform::path_from_utf8(OSPREY_R5900_SAMPLE_ELF));
  const auto nm = read_file_bytes(platform::path_from_utf8(OSPREY_R5900_SAMPLE_NM));
  ASSERT_TRUE(bytes && nm) << "the sample is built with the tests";
  auto elf = elf::read_boot_elf({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  ASSERT_TRUE(elf) << elf.error().message();
  const auto* text = section(*elf, ".text");
  const auto* data = section(*elf, ".data");
  const auto* ctors = section(*elf, ".ctor_table");
  ASSERT_TRUE(text && data && ctors);
  const iso::CodeLayout layout{
      .code = range_of(*text), .ctors = range_of(*ctors), .no_code = {}, .data = {range_of(*data)}};

  const std::vector<R5900Symbol> symbols = testing::r5900_functions(*nm);
  ASSERT_GE(symbols.size(), 25u);
  // Reached only through the callback table, the constructor table, an
  // address built in registers, a call from a listed function, or found as a
  // prologue in the gap they leave.
  const std::set<std::string> removed = {"cb_one",    "cb_three",  "ctor_one", "ctor_two", "taken_one",
                                         "taken_two", "leaf_mul",  "mid_c",    "spin",     "chain_2"};
  std::string list = "Name,Start,End,Size\n";
  for (const R5900Symbol& s : symbols) {
    if (!removed.contains(s.name)) list += fmt::format("{},{:#x},{:#x},{}\n", s.name, s.start, s.start + s.size, s.size);
  }
  testing::TempDir dir;
  const auto csv = dir.write("ghidra-functions.csv", list);
  const auto rows = build_function_map(*elf, csv, dir.mkdir("map"), layout);
  ASSERT_TRUE(rows) << rows.error().message();

  const auto map_text = read_utf8_file(dir / "map" / "functions.csv");
  ASSERT_TRUE(map_text);
  const auto map = parse_function_list(*map_text);
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(map->size(), *rows);
  EXPECT_EQ(map->size(), symbols.size()) << "every function once, none invented";

  std::set<std::uint32_t> real_starts;
  for (const R5900Symbol& s : symbols) real_starts.insert(s.start);
  for (std::size_t i = 0; i < map->size(); ++i) {
    const MapRow& row = (*map)[i];
    EXPECT_TRUE(real_starts.contains(row.start)) << row.name << " is no function";
    if (!row.name.starts_with("FUN_")) continue;
    // A discovered function reaches the next function of the map.
    const std::uint32_t next = i + 1 < map->size() ? (*map)[i + 1].start : layout.code.end;
    EXPECT_EQ(row.end, next) << row.name;
  }
  for (const R5900Symbol& s : symbols) {
    if (!removed.contains(s.name)) continue;
    const auto found = std::ranges::find(*map, s.start, &MapRow::start);
    ASSERT_NE(found, map->end()) << s.name << " was not found";
    EXPECT_EQ(found->name, fmt::format("FUN_{:08x}", s.start)) << s.name;
  }
}

}  // namespace
}  // namespace osprey::funcs
