/*
 * Tests function discovery on small code images built word by word. discover() does what
 * refine_function_map does around discover_functions: it merges the spans of the given rows and
 * passes them in with the image and the layout. LayoutTable runs it over a table of cases and
 * compares the rows and the report's counts; separate tests cover layouts that reach beyond the
 * image and a long chain of calls. The last test calls scan_code directly, to check which
 * addresses it collects before anything judges them.
 */
#include "osprey/funcs/discovery.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "layout_fixture.hpp"
#include "osprey/funcs/map_builder.hpp"

namespace osprey::funcs {
namespace {

using namespace test;
namespace mips = testing::mips;
using K = DiscoveryKind;

struct Found {
  std::vector<MapRow> rows;
  MapReport report;
};

/// Discovery over Ghidra rows that are already clean (sorted, unique).
Found discover(std::vector<MapRow> rows, const testing::CodeImageBuilder& image, const iso::CodeLayout& layout) {
  // Taken before rows is moved into found below; discovery then adds its rows to found.rows in
  // place.
  std::vector<iso::AddrRange> spans;
  for (const MapRow& row : rows) spans.push_back({row.start, row.end});
  const auto covered = merge_ranges(spans);
  const elf::BootElf elf = boot_elf_of(image);
  Found found{std::move(rows), {}};
  discover_functions(found.rows, found.report, covered, CodeImage{elf.image, elf.base}, layout);
  return found;
}

// The row expected for a discovered function: named after its start in eight lower-case hex
// digits, with its size equal to its whole length. fun(0x100100, 0x100200) is FUN_00100100 with
// size 0x100.
MapRow fun(std::uint32_t start, std::uint32_t end) {
  return {fmt::format("FUN_{:08x}", start), start, end, end - start};
}

// A function body without a frame, so that only a pointer to it finds it.
const std::vector<std::uint32_t> LEAF = {mips::BODY, mips::JR_RA, mips::NOP};

// One run of discovery: what to place in the image, the rows given and the results wanted. The
// counts are compared in every case, so one left at its default is a check that nothing was
// counted.
struct Case {
  const char* what;
  std::function<void(testing::CodeImageBuilder&)> place;
  std::vector<MapRow> ghidra;
  std::vector<MapRow> expected;
  std::map<K, std::uint64_t> added;
  std::uint64_t inside_existing = 0;
  std::uint64_t rejected = 0;
  std::vector<std::uint32_t> table_targets_in_no_code = {};
  std::uint32_t ctor_words = 0;  ///< the constructor table's length in words
};

// Four words long. Most cases place their calls and address pairs here, because a listed row is
// code that discovery scans.
const MapRow CALLER{"caller", 0x100000, 0x100010, 16};
// Bounds the functions found before it: one discovered at 0x100100 ends at 0x100200, where this
// row starts.
const MapRow NEXT{"next", 0x100200, 0x100210, 16};

TEST(Discovery, LayoutTable) {
  // Words that a case does not place are zero, which the two cases on zero words rely on. 72 bytes
  // before the target are 18 words: the return, its delay slot and 16 zeros, still close enough to
  // count as evidence. 76 bytes leave 17 zeros, and the pointer is rejected.
  const Case cases[] = {
      {"jal target",
       [](auto& b) { b.at(0x100000, {mips::jal(0x100100), mips::NOP}).at(0x100100, LEAF); },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::jal, 1}}},
      {"constructor table; zero words give one rejected candidate 0",
       [](auto& b) { b.at(CTORS_START, {0x100100, 0, 0}).at(0x100100, LEAF); },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::pointer_table, 1}},
       0,
       1,
       {},
       3},
      {"constructor in the data block: recorded and rejected",
       [](auto& b) { b.at(CTORS_START, {NO_CODE_START + 8}).at(NO_CODE_START + 8, LEAF); },
       {CALLER},
       {CALLER},
       {},
       0,
       1,
       {NO_CODE_START + 8},
       1},
      {"lui/addiu pair with a return before the target",
       [](auto& b) {
         // The pair gives 0x00100000 + 0x0100 = 0x100100.
         b.at(0x100000, {mips::lui(mips::T0, 0x0010), mips::BODY, mips::addiu(mips::T0, mips::T0, 0x0100)});
         // The return at 0x1000F8 and its delay slot at 0x1000FC end right before the target. That
         // is the evidence an address pair needs; the next case leaves it out and is rejected.
         b.at(0x1000F8, {mips::JR_RA, mips::NOP}).at(0x100100, LEAF);
       },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::address_pair, 1}}},
      {"lui/ori pair without evidence is rejected",
       [](auto& b) { b.at(0x100000, {mips::lui(mips::T0, 0x0010), mips::ori(mips::T0, mips::T0, 0x0100)}).at(0x100100, LEAF); },
       {CALLER, NEXT},
       {CALLER, NEXT},
       {},
       0,
       1},
      {"data pointer to a frame set-up",
       [](auto& b) { b.at(DATA_START, {0x100100, 0x100102, 0x200000}).function(0x100100); },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::data_pointer, 1}}},
      {"jal and data pointer at one address: judged as jal, needs no evidence",
       [](auto& b) {
         // Two sources name 0x100100. LEAF has no frame set-up and no return stands before it, so
         // as a data pointer alone it would lack evidence; it is added once and counted as jal.
         b.at(0x100000, {mips::jal(0x100100)}).at(DATA_START, {0x100100}).at(0x100100, LEAF);
       },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::jal, 1}}},
      {"data pointer after a return, its delay slot and 16 zero words",
       [](auto& b) { b.at(DATA_START, {0x100100}).at(0x100100 - 72, {mips::JR_RA, mips::BODY}).at(0x100100, LEAF); },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::data_pointer, 1}}},
      {"data pointer after a return and 17 zero words",
       [](auto& b) { b.at(DATA_START, {0x100100}).at(0x100100 - 76, {mips::JR_RA, mips::BODY}).at(0x100100, LEAF); },
       {CALLER, NEXT},
       {CALLER, NEXT},
       {},
       0,
       1},
      {"prologue in a gap",
       [](auto& b) { b.function(0x100100); },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::prologue, 1}}},
      {"a gap whose first word is no frame set-up gives no prologue",
       [](auto& b) { b.at(0x100100, {mips::BODY}).function(0x100180); },
       {CALLER, NEXT},
       {CALLER, NEXT},
       {}},
      {"a target whose first word is zero",
       [](auto& b) { b.at(0x100000, {mips::jal(0x100100)}).at(0x100104, LEAF); },
       {CALLER, NEXT},
       {CALLER, NEXT},
       {},
       0,
       1},
      {"an invalid opcode before the first return",
       [](auto& b) { b.at(0x100000, {mips::jal(0x100100)}).at(0x100100, {mips::BODY, mips::INVALID, mips::JR_RA}); },
       {CALLER, NEXT},
       {CALLER, NEXT},
       {},
       0,
       1},
      {"an invalid delay slot",
       [](auto& b) { b.at(0x100000, {mips::jal(0x100100)}).at(0x100100, {mips::BODY, mips::JR_RA, mips::INVALID}); },
       {CALLER, NEXT},
       {CALLER, NEXT},
       {},
       0,
       1},
      {"an invalid opcode after the delay slot does not matter",
       [](auto& b) {
         // The return is at 0x100104 and its delay slot at 0x100108, so the check of the body is
         // over before the invalid word at 0x10010C.
         b.at(0x100000, {mips::jal(0x100100)}).at(0x100100, {mips::BODY, mips::JR_RA, mips::NOP, mips::INVALID});
       },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100200), NEXT},
       {{K::jal, 1}}},
      {"a target inside a Ghidra row",
       [](auto& b) { b.at(0x100000, {mips::jal(0x100008)}); },
       {CALLER},
       {CALLER},
       {},
       1},
      {"targets in the data block, unaligned or outside the code",
       [](auto& b) { b.at(0x100000, {mips::jal(NO_CODE_START), mips::jal(0x10000000)}).at(DATA_START, {0x100102}); },
       {CALLER},
       {CALLER},
       {},
       0,
       1},
      {"rounds: a function found by a function found before",
       [](auto& b) {
         // CALLER names just 0x100100. The call to 0x100180 sits at 0x100104, in code that belongs
         // to no row until the first function has been added. The first function then ends at
         // 0x100180 and not at NEXT.
         b.at(0x100000, {mips::jal(0x100100)});
         b.at(0x100100, {mips::BODY, mips::jal(0x100180), mips::NOP, mips::JR_RA, mips::NOP});
         b.at(0x100180, LEAF);
       },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100180), fun(0x100180, 0x100200), NEXT},
       {{K::jal, 2}}},
      {"a rejected prologue counts again in every round, three here",
       [](auto& b) {
         // The first round adds 0x100100, the second 0x100180, and the third adds nothing and ends
         // the search.
         b.at(0x100000, {mips::jal(0x100100)});
         b.at(0x100100, {mips::BODY, mips::jal(0x100180), mips::NOP, mips::JR_RA, mips::NOP});
         b.at(0x100180, LEAF);
         // A frame set-up in the gap behind NEXT, refused because an invalid word follows it. It
         // stays in the gap, so each of the three rounds tries and rejects it anew.
         b.at(0x100400, {mips::prologue(), mips::INVALID});
       },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100180), fun(0x100180, 0x100200), NEXT},
       {{K::jal, 2}},
       0,
       3},
      {"a start inside a discovered function cuts it back",
       [](auto& b) {
         // Both calls are in CALLER, the second one to 0x100140. Without it the function at
         // 0x100100 would reach to NEXT at 0x100200.
         b.at(0x100000, {mips::jal(0x100100), mips::NOP, mips::jal(0x100100 + 0x40)});
         b.at(0x100100, {mips::BODY});
         b.at(0x100140, LEAF);
       },
       {CALLER, NEXT},
       {CALLER, fun(0x100100, 0x100140), fun(0x100140, 0x100200), NEXT},
       {{K::jal, 2}}},
  };
  for (const Case& c : cases) {
    // A fresh image and layout for each case, so that no words carry over from the one before.
    auto image = small_image();
    c.place(image);
    iso::CodeLayout layout = small_layout();
    // Four bytes a word: 3 words end the table at CTORS_START + 12, and 0 words leave it empty.
    layout.ctors.end = CTORS_START + 4 * c.ctor_words;
    const Found found = discover(c.ghidra, image, layout);
    EXPECT_EQ(found.rows, c.expected) << c.what;
    EXPECT_EQ(found.report.added, c.added) << c.what;
    EXPECT_EQ(found.report.inside_existing, c.inside_existing) << c.what;
    EXPECT_EQ(found.report.rejected, c.rejected) << c.what;
    EXPECT_EQ(found.report.table_targets_in_no_code, c.table_targets_in_no_code) << c.what;
  }
}

TEST(Discovery, ReadsNothingOutsideTheImage) {
  // The layout claims more code and data than the executable holds.
  iso::CodeLayout layout = small_layout();
  // Puts 0x150000 inside the code by the layout. The call to it is then rejected because its words
  // cannot be read, not passed over as an address outside the code.
  layout.code.end = 0x200000;
  // One word of the table is inside the image, the rest lie past its end. The data range below
  // starts at that same word.
  layout.ctors = {IMAGE_END - 4, IMAGE_END + 0x100};
  layout.data = {{IMAGE_END - 4, 0x300000}};
  auto image = small_image();
  image.at(0x100000, {mips::jal(0x150000)});
  // A row at the image's end whose LUI looks ahead past it.
  image.at(IMAGE_END - 8, {mips::lui(mips::T0, 0x0010), mips::BODY});
  // The size is 8 bytes inside the image plus 0x40 beyond it, so scanning the row has to stop at
  // the image's end and not at the row's.
  const MapRow tail{"tail", IMAGE_END - 8, IMAGE_END + 0x40, 0x48};
  const Found found = discover({CALLER, tail}, image, layout);
  EXPECT_EQ(found.rows, (std::vector<MapRow>{CALLER, tail}));
  // The image's last word is the BODY placed above. As the first table word it is taken for an
  // address and rejected; the data range reads it too but adds no third rejection.
  EXPECT_EQ(found.report.rejected, 2u) << "0x150000 cannot be read, nor can a body at the table word 0x851021";
}

TEST(Discovery, ChecksBodiesWhenTheCodeStartsBelowTheImage) {
  iso::CodeLayout layout = small_layout();
  layout.code.start = CODE_START - 0x1000;  // words below the image cannot be read, the rest can
  // An empty constructor table, so that it adds no candidates to the counts.
  layout.ctors.end = layout.ctors.start;
  auto image = small_image();
  image.at(0x100000, {mips::jal(0x100100), mips::NOP, mips::jal(0x100180)});
  // The invalid word at 0x100104 comes before the return, so this target must fail while the one
  // at 0x100180 passes. Accepting both would mean that bodies go unchecked with such a layout.
  image.at(0x100100, {mips::BODY, mips::INVALID, mips::JR_RA, mips::NOP});
  image.at(0x100180, LEAF);
  const Found found = discover({CALLER, NEXT}, image, layout);
  EXPECT_EQ(found.rows, (std::vector<MapRow>{CALLER, fun(0x100180, 0x100200), NEXT}));
  EXPECT_EQ(found.report.rejected, 1u) << "the body holding an invalid word";
}

TEST(Discovery, AChainCalledFromTheTopAddsOneFunctionPerRound) {
  // Function i calls function i - 1, and only the top one is listed: as in
  // the map benchmark, every round finds the function right below.
  constexpr std::uint32_t COUNT = 300;
  constexpr std::uint32_t SIZE = 16;
  // The start of the last function: CODE_START + 16 * 299, or CODE_START + 0x12B0.
  constexpr std::uint32_t TOP = CODE_START + SIZE * (COUNT - 1);
  auto image = small_image();
  std::vector<MapRow> expected;
  for (std::uint32_t i = 0; i < COUNT; ++i) {
    const std::uint32_t start = CODE_START + SIZE * i;
    // The lowest function has nothing below it to call, so it gets a plain word in place of the
    // jal and the chain ends there.
    image.at(start, {i == 0 ? mips::BODY : mips::jal(start - SIZE), mips::NOP, mips::JR_RA, mips::NOP});
    // Built in ascending order of address, the order in which discovery leaves its rows. The top
    // row keeps the name it was given.
    expected.push_back(i + 1 == COUNT ? MapRow{"top", TOP, TOP + SIZE, SIZE} : fun(start, start + SIZE));
  }
  iso::CodeLayout layout = small_layout();
  layout.ctors.end = layout.ctors.start;
  const Found found = discover({MapRow{"top", TOP, TOP + SIZE, SIZE}}, image, layout);
  EXPECT_EQ(found.rows, expected);
  // All but the listed top function are found, which makes 299.
  EXPECT_EQ(found.report.added, (std::map<K, std::uint64_t>{{K::jal, COUNT - 1}}));
  EXPECT_EQ(found.report.rejected, 0u);
}

TEST(ScanCode, AddressPairs) {
  iso::CodeLayout layout = small_layout();
  // Much wider than the 0x100 bytes of image below. scan_code reports an address for lying in this
  // range, even where the image has no words for it.
  layout.code = {0x100000, 0x200000};
  struct ScanCase {
    const char* what;
    std::vector<std::uint32_t> words;
    std::vector<Candidate> expected;
  };
  using namespace mips;
  // The immediate of addiu is signed and that of ori is not: 0x110000 with addiu 0x8010 gives
  // 0x110000 - 0x7FF0 = 0x108010, and with ori 0x20 it gives 0x110020. An ori into T1 leaves the
  // upper half in T0 usable, so the search goes on; the ori into T0 overwrites it, which is why
  // the later 0x80 gives no candidate.
  const ScanCase cases[] = {
      {"addiu four words later", {lui(T0, 0x11), BODY, BODY, BODY, addiu(T0, T0, 0x7FF0)}, {{0x117FF0, K::address_pair}}},
      {"negative immediate", {lui(T0, 0x11), addiu(T0, T0, 0x8010)}, {{0x108010, K::address_pair}}},
      {"ori on another source register is passed over", {lui(T0, 0x11), ori(T0, T1, 0x20)}, {}},
      {"ori into another register goes on looking",
       {lui(T0, 0x11), ori(T1, T0, 0x20), ori(T0, T0, 0x40), ori(T1, T0, 0x80)},
       {{0x110020, K::address_pair}, {0x110040, K::address_pair}}},
      {"lui with rs not zero is no lui", {lui(T0, 0x11) | 1u << 21, ori(T0, T0, 0x20)}, {}},
      {"eight words of look-ahead",
       {lui(T0, 0x11), BODY, BODY, BODY, BODY, BODY, BODY, BODY, ori(T0, T0, 0x20)},
       {{0x110020, K::address_pair}}},
      {"nine words is too far",
       {lui(T0, 0x11), BODY, BODY, BODY, BODY, BODY, BODY, BODY, BODY, ori(T0, T0, 0x20)},
       {}},
      {"an unaligned value", {lui(T0, 0x11), ori(T0, T0, 0x22)}, {}},
      {"a value outside the code", {lui(T0, 0x30), ori(T0, T0, 0x20)}, {}},
      {"jal", {jal(0x123450), jal(0x300000)}, {{0x123450, K::jal}}},
  };
  for (const ScanCase& c : cases) {
    auto builder = testing::CodeImageBuilder(0x100000, 0x100100);
    builder.at(0x100000, c.words);
    const auto bytes = builder.image();
    std::vector<Candidate> found;
    // The range ends right after the words of the case, so the zero words behind them are not
    // scanned.
    scan_code(CodeImage{bytes, 0x100000}, layout, {0x100000, 0x100000 + 4 * static_cast<std::uint32_t>(c.words.size())},
              found);
    EXPECT_EQ(found, c.expected) << c.what;
  }
  // A LUI in the last word of the range looks at nothing beyond it.
  auto builder = testing::CodeImageBuilder(0x100000, 0x100100);
  // The pair is complete in the image and would give 0x110020, but the range passed below ends
  // after its first word.
  builder.at(0x100000, {lui(T0, 0x11), ori(T0, T0, 0x20)});
  const auto bytes = builder.image();
  std::vector<Candidate> found;
  scan_code(CodeImage{bytes, 0x100000}, layout, {0x100000, 0x100004}, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace osprey::funcs
