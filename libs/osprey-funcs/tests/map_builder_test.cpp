/*
 * Checks how refine_function_map turns a list of exported rows into the final function map and its
 * report. Most tests pass rows through refine_ok, which builds a boot executable from a test image
 * and fails the test if refinement does. With the blank default image discovery adds nothing, so
 * the expected rows come from the input alone; tests that need discovery or constructors write
 * words into their own image first. Two tests stand apart: one calls merge_ranges directly, the
 * other expects an error and so cannot use refine_ok.
 */
#include "osprey/funcs/map_builder.hpp"

#include <gtest/gtest.h>

#include "layout_fixture.hpp"

namespace osprey::funcs {
namespace {

using namespace test;
namespace mips = testing::mips;

// The defaults give a blank image and the small layout, so a test names only what it changes.
FunctionMap refine_ok(std::vector<MapRow> rows, const testing::CodeImageBuilder& image = small_image(),
                      const iso::CodeLayout& layout = small_layout()) {
  // The rows are moved into the call, so they cannot be used after it.
  auto map = refine_function_map(std::move(rows), boot_elf_of(image), layout);
  EXPECT_TRUE(map) << (map ? "" : map.error().message());
  // A failed refinement is recorded above without ending the test, so an empty map stands in and
  // the caller's checks still run.
  return map ? std::move(*map) : FunctionMap{};
}

TEST(MapBuilder, DropsRowsThatCannotBeEntriesAndCountsEachOnce) {
  const FunctionMap map = refine_ok({
      {"both", 0x3, 0x10, 4},                                  // unaligned and outside: unaligned
      {"odd", 0x100002, 0x100010, 4},                          // unaligned
      {"far", 0x200000, 0x200010, 16},                         // outside the code
      {"first", 0x100100, 0x100110, 16},                       // kept
      {"second", 0x100100, 0x100200, 256},                     // same start, larger: a duplicate
      {"data", NO_CODE_START + 0x10, NO_CODE_START + 0x20, 16},  // in the data block
      {"data2", NO_CODE_START + 0x10, NO_CODE_START + 0x40, 48}, // duplicate, then the survivor drops too
      {"last", 0x100000, 0x100010, 16},
  });
  // Each input row is accounted for once: 2 unaligned, 1 outside, 2 duplicates, 1 in the data
  // block and 2 kept make 8.
  EXPECT_EQ(map.report.rows_in, 8u);
  EXPECT_EQ(map.report.dropped_unaligned, 2u);
  EXPECT_EQ(map.report.dropped_outside_code, 1u);
  // The duplicates are "second" and "data2". Duplicates are removed before the data block check;
  // in the other order "data2" would count there and this would be 1.
  EXPECT_EQ(map.report.dropped_duplicates, 2u);
  EXPECT_EQ(map.report.dropped_in_no_code, 1u);
  ASSERT_EQ(map.rows.size(), 2u);
  EXPECT_EQ(map.rows[0], (MapRow{"last", 0x100000, 0x100010, 16})) << "sorted by start";
  EXPECT_EQ(map.rows[1], (MapRow{"first", 0x100100, 0x100110, 16})) << "the first of a start in the file stays";
  EXPECT_EQ(map.report.total, 2u);
}

TEST(MapBuilder, CutsEndsAtDataTheCodeEndAndHoles) {
  // A Clamp reads as row start, old end, new end. The report keeps cuts at a data block or the
  // code end apart from cuts of holes.
  struct Case {
    const char* what;
    std::vector<MapRow> rows;
    std::vector<MapRow> expected;
    std::vector<Clamp> boundary;
    std::vector<Clamp> holes;
  };
  // A hole is the span minus the size: 0x1010 - 0x10 is 4096 and stays, while 0x1014 - 0x13 is
  // 4097 and is cut. Sizes are only ever lowered to fit the new span: 0x200 becomes 0x100 at the
  // data block, but 0x13 stays 0x13 in a span of 0x800. In the case with both clamps the boundary
  // cut leaves 0x2000 - 0x10 bytes of hole, so a hole clamp is reported too, although the end no
  // longer moves.
  const Case cases[] = {
      {"runs into the data block",
       {{"f", 0x107F00, 0x108100, 0x200}},
       {{"f", 0x107F00, NO_CODE_START, 0x100}},
       {{0x107F00, 0x108100, NO_CODE_START}},
       {}},
      {"runs past the end of the code",
       {{"f", 0x10FF00, 0x110100, 0x200}},
       {{"f", 0x10FF00, CODE_END, 0x100}},
       {{0x10FF00, 0x110100, CODE_END}},
       {}},
      {"a hole of exactly 4096 bytes stays",
       {{"f", 0x100000, 0x101010, 0x10}, {"g", 0x102000, 0x102010, 0x10}},
       {{"f", 0x100000, 0x101010, 0x10}, {"g", 0x102000, 0x102010, 0x10}},
       {},
       {}},
      {"a hole of 4097 bytes is cut to the next start",
       {{"f", 0x100000, 0x101014, 0x13}, {"g", 0x100800, 0x100810, 0x10}},
       {{"f", 0x100000, 0x100800, 0x13}, {"g", 0x100800, 0x100810, 0x10}},
       {},
       {{0x100000, 0x101014, 0x100800}}},
      {"the last row's hole goes to its limit, which may lie above",
       {{"f", 0x100000, 0x102000, 0x10}},
       {{"f", 0x100000, NO_CODE_START, 0x10}},
       {},
       {{0x100000, 0x102000, NO_CODE_START}}},
      {"the next start above the end moves the end up",
       {{"f", 0x100000, 0x102000, 0x10}, {"g", 0x104000, 0x104010, 0x10}},
       {{"f", 0x100000, 0x104000, 0x10}, {"g", 0x104000, 0x104010, 0x10}},
       {},
       {{0x100000, 0x102000, 0x104000}}},
      {"both clamps, boundary first",
       {{"f", 0x106000, 0x108800, 0x10}},
       {{"f", 0x106000, NO_CODE_START, 0x10}},
       {{0x106000, 0x108800, NO_CODE_START}},
       {{0x106000, NO_CODE_START, NO_CODE_START}}},
      {"an end at or below the start becomes start + 4",
       {{"f", 0x100000, 0x100000, 64}, {"g", 0x100010, 0x100008, 0}},
       {{"f", 0x100000, 0x100004, 4}, {"g", 0x100010, 0x100014, 0}},
       {},
       {}},
  };
  for (const Case& c : cases) {
    const FunctionMap map = refine_ok(c.rows);
    EXPECT_EQ(map.rows, c.expected) << c.what;
    EXPECT_EQ(map.report.boundary_clamps, c.boundary) << c.what;
    EXPECT_EQ(map.report.hole_clamps, c.holes) << c.what;
  }
}

TEST(MapBuilder, MergesTouchingRanges) {
  // The range 0x12 to 0x14 lies inside 0x10 to 0x20 and must not shorten it or count on its own.
  EXPECT_EQ(merge_ranges({{0x30, 0x40}, {0x10, 0x20}, {0x20, 0x28}, {0x12, 0x14}}).size(), 2u);
  const auto merged = merge_ranges({{0x30, 0x40}, {0x10, 0x20}, {0x20, 0x28}});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].start, 0x10u);
  EXPECT_EQ(merged[0].end, 0x28u);
  EXPECT_EQ(merged[1].start, 0x30u);
}

TEST(MapBuilder, HeaderOnlyListStillRunsDiscovery) {
  auto image = small_image();
  // Puts a function where no row points, so only discovery can find it.
  image.function(0x100000);
  const FunctionMap map = refine_ok({}, image);
  EXPECT_EQ(map.report.rows_in, 0u);
  ASSERT_EQ(map.rows.size(), 1u);
  EXPECT_EQ(map.rows[0].name, "FUN_00100000");
  EXPECT_EQ(map.report.added.at(DiscoveryKind::prologue), 1u);
  EXPECT_EQ(map.report.total, 1u);
}

TEST(MapBuilder, LargestSpanPrefersTheLaterRowOnEqualLengths) {
  const FunctionMap map = refine_ok({{"a", 0x100000, 0x100100, 0x100}, {"b", 0x100200, 0x100300, 0x100}});
  // A Span is a start and a length; both rows are 0x100 long, so the tie alone decides.
  EXPECT_EQ(map.report.largest_span, (Span{0x100200, 0x100}));
  EXPECT_EQ(refine_ok({}).report.largest_span, (Span{0, 0})) << "no rows";
}

TEST(MapBuilder, ConstructorInDataFailsAfterTheWork) {
  auto image = small_image();
  // Two entries point into the data block; the error names the first, 0x108040.
  image.at(CTORS_START, {NO_CODE_START + 0x40, 0, NO_CODE_START + 0x80});
  auto map = refine_function_map({}, boot_elf_of(image), small_layout());
  ASSERT_FALSE(map);
  EXPECT_EQ(map.error().message(),
            "the constructor at 0x108040 lies in a block marked as non-code; the game's code layout (game) is wrong");
}

TEST(MapBuilder, SortsTheLayoutsDataBlocks) {
  iso::CodeLayout layout = small_layout();
  // The higher block is listed first on purpose. Searching in the listed order would cut the row
  // at 0x10C000 instead of 0x108000.
  layout.no_code = {{0x10C000, 0x10D000}, {NO_CODE_START, NO_CODE_END}};
  // After the cut the hole is 0x1000 - 0x10 = 4080 bytes, below the limit, so the end seen here
  // comes from the boundary cut alone.
  const FunctionMap map = refine_ok({{"f", 0x107000, 0x10C800, 0x10}}, small_image(), layout);
  ASSERT_EQ(map.report.no_code.size(), 2u);
  EXPECT_EQ(map.report.no_code[0].start, NO_CODE_START);
  ASSERT_EQ(map.rows.size(), 1u);
  EXPECT_EQ(map.rows[0].end, NO_CODE_START) << "cut at the nearest block above, not the first listed";
}

}  // namespace
}  // namespace osprey::funcs
