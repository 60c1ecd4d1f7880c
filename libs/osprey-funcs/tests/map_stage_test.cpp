/*
 * Runs the map stage on a tiny executable in a temporary folder and compares the CSV, the report
 * and the progress line with fixed texts. The fixture holds the folder, the paths and the
 * executable, and its run() returns the stage's result along with what it printed. The tests then
 * change one input or output after a first build to see whether the stage skips, rebuilds or
 * fails, and what is left on disk. The last ones pin the layout, stamp and summary texts without
 * touching files.
 */
#include "osprey/funcs/map_stage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "layout_fixture.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::funcs {
namespace {

using namespace test;
using testing::read_file;
using testing::TempDir;
namespace mips = testing::mips;

/// The progress lines that one call printed.
template <typename Run>
std::string progress_of(Run run) {
  ::testing::internal::CaptureStdout();
  run();
  std::string out = ::testing::internal::GetCapturedStdout();
  // Expected lines end in a bare \n, so carriage returns are removed for platforms whose text
  // output adds them.
  std::erase(out, '\r');
  return out;
}

// Members are initialised in order of declaration, so `dir` must stay ahead of the paths built
// from it. The list itself is not created here: a test writes it before calling run().
struct StageFixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path csv = dir / "ghidra-functions.csv";
  std::filesystem::path map_dir = dir.mkdir("map");
  elf::BootElf elf = [] {
    auto image = small_image();
    // The jal at 0x100000 is the only pointer to the code at 0x100100, which the list does not
    // name. Discovery has to add that function, hence "jal": 1 in the report.
    image.at(0x100000, {mips::jal(0x100100), mips::NOP, mips::JR_RA, mips::NOP});
    image.at(0x100100, {mips::BODY, mips::JR_RA, mips::NOP});
    return boot_elf_of(image);
  }();

  Result<std::uint64_t> run(std::string* progress = nullptr) {
    // A placeholder, because the real result is assigned inside the lambda while stdout is being
    // captured.
    Result<std::uint64_t> result = fail("not run");
    const std::string out = progress_of([&] { result = build_function_map(elf, csv, map_dir, small_layout()); });
    if (progress) *progress = out;
    return result;
  }
};

// Each row has a part to play: "entry" passes unchanged, "a, b" has a comma in its name, "odd"
// starts at 0x100002 and is dropped as unaligned, and "big" runs 0x100 bytes into the data block
// at 0x108000.
constexpr std::string_view GHIDRA_LIST =
    "Name,Start,End,Size\n"
    "entry,0x100000,0x100010,16\n"
    "a, b,0x1000a0,0x1000b0,0\n"
    "odd,0x100002,0x100010,4\n"
    "big,0x107F00,0x108100,512\n";

// A name's commas become ';', so that a reader splitting from the left (the
// recompiler) still finds the start in the second field.
constexpr std::string_view EXPECTED_CSV =
    "Name,Start,End,Size\n"
    "entry,0x00100000,0x00100010,16\n"
    "a; b,0x001000A0,0x001000B0,0\n"
    "FUN_00100100,0x00100100,0x00107F00,32256\n"
    "big,0x00107F00,0x00108000,256\n";

// Addresses are decimal here. The boundary clamp is "big": start 0x107F00, old end 0x108100, new
// end 0x108000. The largest span is the added function, from 0x100100 up to "big" at 0x107F00,
// which is 0x7E00 or 32256 bytes.
constexpr std::string_view EXPECTED_REPORT = R"({
  "rows_in": 4,
  "dropped_unaligned": 1,
  "dropped_outside_code": 0,
  "dropped_in_no_code": 0,
  "dropped_duplicates": 0,
  "hole_clamps": [],
  "boundary_clamps": [
    [
      1081088,
      1081600,
      1081344
    ]
  ],
  "no_code": [
    [
      1081344,
      1085440
    ]
  ],
  "table_targets_in_no_code": [],
  "added": {
    "jal": 1
  },
  "inside_existing": 0,
  "rejected": 1,
  "total": 4,
  "largest_span": [
    1048832,
    32256
  ]
})";

// Four exported rows less the unaligned one plus the added one make the total of 4. 32256 / 1024
// is 31.5, shown as 31.
constexpr std::string_view SUMMARY_LINE =
    "PROGRESS 1/1 map: 4 rows: 4 exported, 1 added, 0 stray ranges and 1 overruns cut, largest 31 KB\n";

TEST_F(StageFixture, WritesTheMapAndTheReportThenSkips) {
  dir.write("ghidra-functions.csv", GHIDRA_LIST);
  std::string progress;
  auto rows = run(&progress);
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(*rows, 4u);
  EXPECT_EQ(progress, SUMMARY_LINE);
  EXPECT_EQ(read_file(map_dir / "functions.csv"), EXPECTED_CSV);
  EXPECT_EQ(read_file(map_dir / "functions-report.json"), EXPECTED_REPORT);
  // The stamp is worked out again from the inputs, so this also shows that the stage hashed the
  // list exactly as it was written.
  EXPECT_TRUE(pipeline::stamp_matches(pipeline::step_owner(map_dir, MAP_STEP), map_dir, map_stamp_text(elf.sha1, GHIDRA_LIST, small_layout())));

  rows = run(&progress);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, 4u);
  EXPECT_EQ(progress, "PROGRESS 1/1 map: the function map is up to date (4 rows)\n");

  // The count of a skip is that of the map on disk: its non-blank row lines.
  dir.write("map/functions.csv", "Name,Start,End,Size\nx\n\n \t\ny\n");
  // The stamp covers the inputs and not the CSV's content, so the replaced file is still skipped
  // over and merely counted.
  rows = run(&progress);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, 2u);
  EXPECT_EQ(progress, "PROGRESS 1/1 map: the function map is up to date (2 rows)\n");
}

TEST_F(StageFixture, RunsAgainWhenAnInputOrTheMapChanged) {
  dir.write("ghidra-functions.csv", GHIDRA_LIST);
  ASSERT_TRUE(run());
  // The changes build on each other, and each rebuild writes a new stamp for the next one to
  // upset. None alters the rows or the code: the added newline and the new SHA-1 affect only the
  // stamp, so the same CSV is expected every time.
  const std::function<void()> changes[] = {
      [&] { dir.write("ghidra-functions.csv", std::string(GHIDRA_LIST) + "\n"); },
      [&] { std::filesystem::remove(map_dir / "functions.csv"); },
      [&] { dir.write("map/functions.csv", "Name,Start,End,Size\n\xff\xfe\n"); },
      // The same list for another executable: discovery must read the new code.
      [&] { elf.sha1 = std::string(40, 'e'); },
  };
  for (const auto& change : changes) {
    change();
    std::string progress;
    auto rows = run(&progress);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(progress, SUMMARY_LINE);
    EXPECT_EQ(read_file(map_dir / "functions.csv"), EXPECTED_CSV);
  }
  // Another layout: the data block moved, the overrun is gone.
  iso::CodeLayout layout = small_layout();
  // The block now starts at 0x10A000, above the end of "big" at 0x108100, so that row is no longer
  // cut.
  layout.no_code = {{0x10A000, 0x10B000}};
  std::string progress = progress_of([&] { ASSERT_TRUE(build_function_map(elf, csv, map_dir, layout)); });
  EXPECT_TRUE(progress.find("0 overruns cut") != std::string::npos) << progress;
}

TEST_F(StageFixture, AMapReachedThroughALinkIsNoneOfItsOwn) {
  dir.write("ghidra-functions.csv", GHIDRA_LIST);
  ASSERT_TRUE(run());
  // A link to the very map: taken for no map, and replaced, never written through.
  const auto outside = dir.write("outside/functions.csv", EXPECTED_CSV);
  // The name must be free before the link can be made. The stamp stays valid, so the link alone is
  // what forces the rebuild.
  std::filesystem::remove(map_dir / "functions.csv");
  if (!testing::make_file_link(outside, map_dir / "functions.csv")) GTEST_SKIP() << testing::NO_LINKS_HERE;
  std::string progress;
  ::testing::internal::CaptureStderr();
  // run() captures stdout and the test captures stderr around it; they are separate streams, so
  // the two captures can nest.
  auto rows = run(&progress);
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(progress, SUMMARY_LINE) << "built again, not skipped";
  // symlink_status does not follow links. Asking about the path directly would also succeed for a
  // link to a regular file.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(map_dir / "functions.csv")));
  EXPECT_EQ(read_file(outside), EXPECTED_CSV);
  EXPECT_NE(warned.find("WARN osprey_pipeline::map: map: removed the link " +
                        platform::path_to_utf8(map_dir / "functions.csv")),
            std::string::npos)
      << warned;
}

TEST_F(StageFixture, InputFaults) {
  dir.write("ghidra-functions.csv", "Name,Start,End,Size\nbad\xff,0x100000,0x100010,16\n");
  auto rows = run();
  ASSERT_FALSE(rows);
  // The chain runs from the outer context to the cause.
  EXPECT_EQ(rows.error().chain(),
            (std::vector<std::string>{"reading " + platform::path_to_utf8(csv), "the file is not valid UTF-8"}));

  dir.write("ghidra-functions.csv", "Name,Start,End,Size\n\nf,0x100000,0x100010,sixteen\n");
  rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().chain(), std::vector<std::string>{"line 3: bad size: f,0x100000,0x100010,sixteen"})
      << "passed on without a context";

  std::filesystem::remove(csv);
  rows = run();
  ASSERT_FALSE(rows);
  // Only the outer message is compared here; the cause beneath it is left open.
  EXPECT_EQ(rows.error().message(), "reading " + platform::path_to_utf8(csv));
}

TEST_F(StageFixture, LayoutErrorWritesNothing) {
  dir.write("ghidra-functions.csv", GHIDRA_LIST);
  ASSERT_TRUE(run());
  iso::CodeLayout layout = small_layout();
  layout.ctors = {0x100000, 0x100004};  // its word is the jal at 0x100000, read as an address in data
  // jal(0x100100) encodes as 0x0C000000 + (0x100100 >> 2) = 0x0C040040. Read as a constructor
  // address, that word falls into this block.
  layout.no_code = {{0x0C000000, 0x0C100000}};
  // The code now reaches past the block, so the target lies inside the code and inside its
  // non-code part at once.
  layout.code.end = 0x0D000000;
  // Removed so that its absence at the end proves the failed run wrote none.
  std::filesystem::remove(map_dir / "functions.csv");
  auto rows = build_function_map(elf, csv, map_dir, layout);
  ASSERT_FALSE(rows);
  EXPECT_TRUE(rows.error().message().starts_with("the constructor at 0xc040040 lies in a block")) << rows.error().message();
  EXPECT_FALSE(std::filesystem::exists(map_dir / "functions.csv"));
  EXPECT_FALSE(std::filesystem::exists(map_dir / ".osprey-stamp")) << "cleared before the work";
}

TEST_F(StageFixture, WriteFailureIsTheSystemErrorAlone) {
  dir.write("ghidra-functions.csv", GHIDRA_LIST);
  // The list is readable but the folder was never created, so the failure comes from working in
  // the map folder. A chain of one entry means the stage added no context.
  map_dir = dir / "missing";
  auto rows = run();
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().chain().size(), 1u) << rows.error().message();
}

TEST(MapStage, LayoutTextOfTheSupportedGame) {
  // The exact spelling matters because this text is part of the stamp: any change to it would
  // rebuild existing maps.
  EXPECT_EQ(layout_text(iso::SUPPORTED_GAMES.front().layout),
            "CodeLayout { code: (1048576, 5514608), ctors: (5514608, 5514940), no_code: [(4564480, 4771672), "
            "(4776696, 5489920)], data: [(4564480, 4771672), (4776696, 5489920), (5514940, 5540608)] }");
  EXPECT_EQ(layout_text({}), "CodeLayout { code: (0, 0), ctors: (0, 0), no_code: [], data: [] }");
}

TEST(MapStage, StampTextIsFixedButForItsInputs) {
  // The version line names the map's rules, not the release: a new version
  // of osprey must not rebuild every map.
  EXPECT_EQ(map_stamp_text("ab12", "", {}),
            "elf ab12\nghidra da39a3ee5e6b4b0d3255bfef95601890afd80709\n"
            "layout CodeLayout { code: (0, 0), ctors: (0, 0), no_code: [], data: [] }\nversion 0.1.0\n");
}

TEST(MapStage, SummaryRoundsTheLargestSpanDown) {
  MapReport report;
  // 2047 is the last length below 2 KB, so rounding to nearest would show 2 here.
  report.largest_span = {0, 2047};
  EXPECT_TRUE(map_summary(report).ends_with("largest 1 KB"));
}

}  // namespace
}  // namespace osprey::funcs
