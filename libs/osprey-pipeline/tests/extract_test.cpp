/*
 * Tests the extract stage from end to end: each test writes a small ISO image into a temporary
 * folder, runs the stage on it and compares the files, the block list, the stamp, the printed
 * progress and the log. The fixture ExtractTest holds the paths and the helpers. Its extract()
 * inspects the image and then copies it, so an image must be written first. Tests that look for
 * rewritten files call age_files() before the run and rewritten() after it, since the two work
 * together through file times.
 */
#include "osprey/pipeline/extract.hpp"

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "osprey/iso/disc.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using testing::dir_record;
using testing::IsoLayout;
using testing::IsoWriter;
using testing::pattern_bytes;
using testing::read_file;
using testing::TempDir;
using ::testing::HasSubstr;

// The boot line names the ELF that game_disc() writes, so the two names must change together.
const std::string CNF = "BOOT2 = cdrom0:\\SLUS_123.45;1\r\nVER = 1.00\r\n";

/// A writer with what every disc needs to be inspected.
IsoWriter game_disc() {
  IsoWriter writer;
  // These two files are part of the file counts expected below: this disc alone gives 2 files, and
  // one with two more gives 4.
  writer.file("SYSTEM.CNF", CNF).file("SLUS_123.45", testing::minimal_ps2_elf());
  return writer;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::string> split_lines(const std::string& text) { return testing::lines_of(text); }

// GoogleTest makes a new fixture for each test, so each has its own temporary folder; tests that
// loop over cases share one folder between the rounds and clear it where that matters.
class ExtractTest : public ::testing::Test {
 public:
  fs::path image() const { return dir_ / "disc.iso"; }
  // The fixture does not create this folder, which lets tests take its absence as proof that
  // nothing was written. Its name is independent of the image's boot file, as extract_disc is
  // given the folder.
  fs::path disc_dir() const { return dir_ / "SLUS_208.27" / "disc"; }
  // step_owner goes one folder up, so the owned folder is SLUS_208.27 and the disc folder lies
  // inside it.
  platform::OwnedFolder owner() const { return step_owner(disc_dir(), EXTRACT_STEP); }
  fs::path in_disc(std::string_view name) const {
    // Names come with forward slashes; the native separators make the path's text equal to the one
    // in the stage's messages and warnings.
    return (disc_dir() / platform::path_from_utf8(name)).make_preferred();
  }

  IsoLayout write(const IsoWriter& writer) {
    auto layout = writer.write(image());
    // ASSERT_TRUE needs a function that returns void, so a failed write is recorded here and an
    // empty layout is returned.
    EXPECT_TRUE(layout) << layout.error().message();
    return layout ? *layout : IsoLayout{};
  }

  /// Runs the stage on the image as `prepare` does; the progress lines it
  /// printed go to `printed`.
  Status extract(std::string* printed = nullptr, std::optional<fs::path> image_path = std::nullopt) {
    // The inspection reads the fixture's image even when image_path names another, so a missing
    // image_path fails inside extract_disc and not here.
    auto disc = iso::inspect_disc(image(), {});
    if (!disc) return fail(std::move(disc.error()));
    ::testing::internal::CaptureStdout();
    // GoogleTest allows one capture of standard output at a time: nothing may return between the
    // start of the capture and the line that collects it.
    Status status = extract_disc(*disc, image_path.value_or(image()), disc_dir());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The output is handed over on failure too, so that a failed assertion can show it.
    if (printed) *printed = out;
    return status;
  }

  // The text is worked out from the image as it is now, so it must be an image that can be
  // inspected, and writing another image changes the expected stamp.
  std::string stamp_text() const {
    return fmt::format("disc {} bytes, boot ELF {}\n", fs::file_size(image()),
                       iso::inspect_disc(image(), {})->elf_sha1);
  }

  /// Sets every file's time in the disc folder far back, so that a rewrite
  /// shows (file systems keep times at their own resolution).
  void age_files() {
    for (const auto& entry : fs::recursive_directory_iterator(disc_dir())) {
      if (entry.is_regular_file()) fs::last_write_time(entry.path(), OLD);
    }
  }
  // Gives the files written since age_files(), relative to the disc folder and with forward
  // slashes. The stamp is left out, because a run that copies something writes it anew; the block
  // list is included.
  std::set<std::string> rewritten() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(disc_dir())) {
      // An untouched file has the time OLD and a rewritten one a time near now, about 400 days
      // later; one hour of margin absorbs coarse file times.
      if (entry.is_regular_file() && entry.path().filename() != STAMP_FILE &&
          fs::last_write_time(entry.path()) > OLD + std::chrono::hours(1)) {
        names.insert(fs::relative(entry.path(), disc_dir()).generic_string());
      }
    }
    return names;
  }

  static inline const fs::file_time_type OLD = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  TempDir dir_;
};

TEST_F(ExtractTest, CopiesEveryFileListsItsBlockAndStampsTheFolder) {
  // The 5 bytes over 3 MiB leave a short last piece, and the total still counts as 3 MB in the
  // progress lines.
  const auto deep = pattern_bytes(3, 3 * 1024 * 1024 + 5);  // crosses the 1 MiB buffers
  const auto layout = write(game_disc()
                                .file("DATA/SUB/DEEP.BIN", deep)
                                .file("DATA/EMPTY.BIN", std::vector<std::uint8_t>{})
                                .file("AUDIO.BIN", pattern_bytes(7, 5000))
                                .multi_extent_file("MULTI.BIN", {pattern_bytes(1, 4096), pattern_bytes(2, 10)})
                                .dir("NOTHING"));
  std::string printed;
  ASSERT_TRUE(extract(&printed)) << printed;

  EXPECT_EQ(read_file(in_disc("SYSTEM.CNF")), CNF);
  EXPECT_EQ(read_file(in_disc("SLUS_123.45")), text_of(testing::minimal_ps2_elf()));
  EXPECT_EQ(read_file(in_disc("DATA/SUB/DEEP.BIN")), text_of(deep));
  EXPECT_EQ(read_file(in_disc("DATA/EMPTY.BIN")), "");
  EXPECT_EQ(read_file(in_disc("AUDIO.BIN")), text_of(pattern_bytes(7, 5000)));
  // The two extents must come out joined in order, as one file of 4096 + 10 = 4106 bytes.
  auto multi = pattern_bytes(1, 4096);
  for (auto byte : pattern_bytes(2, 10)) multi.push_back(byte);
  EXPECT_EQ(read_file(in_disc("MULTI.BIN")), text_of(multi));
  // An empty folder may be created or left out; the check fails only if something other than a
  // folder has its name.
  EXPECT_TRUE(fs::is_directory(in_disc("NOTHING")) || !fs::exists(in_disc("NOTHING")));

  // Walk order: records by name, a folder's files where the folder stands.
  const auto block = [&](const char* path) { return std::to_string(layout.extents.at(path).front().lba); };
  // MULTI.BIN has two extents but one line, with the block of the first. An empty file is listed,
  // a folder is not.
  EXPECT_EQ(read_file(in_disc(".osprey-lbn.tsv")),
            block("AUDIO.BIN") + "\tAUDIO.BIN\n" + block("DATA/EMPTY.BIN") + "\tDATA/EMPTY.BIN\n" +
                block("DATA/SUB/DEEP.BIN") + "\tDATA/SUB/DEEP.BIN\n" + block("MULTI.BIN") + "\tMULTI.BIN\n" +
                block("SLUS_123.45") + "\tSLUS_123.45\n" + block("SYSTEM.CNF") + "\tSYSTEM.CNF\n");
  EXPECT_EQ(read_file(in_disc(".osprey-stamp")), stamp_text());
  EXPECT_EQ(split_lines(printed), (std::vector<std::string>{"PROGRESS 3/3 extract: 3 of 3 MB",
                                                             "PROGRESS 1/1 extract: 6 files, 3 MB"}));
  // Files are copied under a ".part" name first; none may remain after a run that succeeded.
  for (const auto& entry : fs::recursive_directory_iterator(disc_dir())) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
}

TEST_F(ExtractTest, ADiscUnderOneMebibyteEndsWithZeroOfZero) {
  write(game_disc());
  std::string printed;
  ASSERT_TRUE(extract(&printed));
  // The total rounds down to 0 MB, yet the fraction reads 0/1, so whoever reads the progress does
  // not get a total of zero.
  EXPECT_EQ(split_lines(printed), (std::vector<std::string>{"PROGRESS 0/1 extract: 0 of 0 MB",
                                                             "PROGRESS 1/1 extract: 2 files, 0 MB"}));
}

TEST_F(ExtractTest, ProgressComesEverySixtyFourMebibytesAndAtTheEnd) {
  constexpr std::uint64_t MIB = 1 << 20;
  // The running total is 40, 80, 120 and 160 MiB after the four files. The first line comes at 80,
  // the first of these past 64; 120 is only 40 further on, and 160 is the end.
  write(game_disc()
            .sparse_file("X1.BIN", 40 * MIB)
            .sparse_file("X2.BIN", 40 * MIB)
            .sparse_file("X3.BIN", 40 * MIB)
            .sparse_file("X4.BIN", 40 * MIB));
  std::string printed;
  ASSERT_TRUE(extract(&printed));
  EXPECT_EQ(split_lines(printed), (std::vector<std::string>{"PROGRESS 80/160 extract: 80 of 160 MB",
                                                             "PROGRESS 160/160 extract: 160 of 160 MB",
                                                             "PROGRESS 1/1 extract: 6 files, 160 MB"}));
  EXPECT_EQ(fs::file_size(in_disc("X4.BIN")), 40 * MIB);
}

TEST_F(ExtractTest, ASecondRunOnlySkipsAndLeavesTheListAlone) {
  write(game_disc().file("DATA/A.BIN", "a"));
  ASSERT_TRUE(extract());
  // Without this the files of the first run would look freshly written, and the check of
  // rewritten() below would fail.
  age_files();
  std::string printed;
  ASSERT_TRUE(extract(&printed));
  EXPECT_EQ(printed, "PROGRESS 1/1 extract: the disc is already extracted\n");
  // The block list is among the files looked at, so this also shows that a list that is already
  // right is not written again.
  EXPECT_EQ(rewritten(), std::set<std::string>{});

  // The list follows the image even when nothing is copied.
  const std::string list = read_file(in_disc(".osprey-lbn.tsv"));
  // The stamp still matches, so the next run copies nothing, but it must notice the wrong list and
  // restore it.
  dir_.write(in_disc(".osprey-lbn.tsv"), "stale\n");
  ASSERT_TRUE(extract(&printed));
  EXPECT_EQ(printed, "PROGRESS 1/1 extract: the disc is already extracted\n");
  EXPECT_EQ(read_file(in_disc(".osprey-lbn.tsv")), list);
}

TEST_F(ExtractTest, AnInterruptedRunCopiesOnlyWhatIsMissing) {
  const std::string a = text_of(pattern_bytes(1, 3000));
  // It has the same length as A.BIN, 3000 bytes, so a comparison of sizes cannot tell the two
  // apart.
  const std::string other_a(3000, 'x');
  struct Case {
    const char* name;
    // Runs after the stamp is cleared and the files are aged, so a file it writes has a new time
    // unless it sets the old one back.
    std::function<void(const ExtractTest&)> damage;
    std::set<std::string> copied;
    std::string a_after;
  };
  const Case cases[] = {
      {"only the stamp removed", [](const ExtractTest&) {}, {}, a},
      {"a .part left and its file missing",
       [](const ExtractTest& t) {
         fs::remove(t.in_disc("DATA/B.BIN"));
         // A leftover of an interrupted copy: its content must not end up in B.BIN, and the name
         // must be gone after the run.
         t.dir_.write(t.in_disc("DATA/B.BIN.part"), "half");
       },
       {"DATA/B.BIN"}, a},
      {"a file truncated by hand", [](const ExtractTest& t) { fs::resize_file(t.in_disc("A.BIN"), 10); }, {"A.BIN"}, a},
      {"a file of the right size with other bytes is kept",
       [&](const ExtractTest& t) {
         t.dir_.write(t.in_disc("A.BIN"), other_a);
         // Writing the file gave it a new time; without the old one rewritten() would name A.BIN
         // although the stage kept it.
         fs::last_write_time(t.in_disc("A.BIN"), OLD);
       },
       {}, other_a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first extraction of each case must start from nothing, not from the damage of the case
    // before.
    fs::remove_all(disc_dir());
    write(game_disc().file("A.BIN", pattern_bytes(1, 3000)).file("DATA/B.BIN", pattern_bytes(2, 5000)));
    ASSERT_TRUE(extract());
    // Complete files without a stamp are what a run leaves when it stops just before its end.
    ASSERT_TRUE(clear_stamp(owner(), disc_dir()));
    age_files();
    c.damage(*this);

    std::string printed;
    ASSERT_TRUE(extract(&printed));
    EXPECT_EQ(rewritten(), c.copied);
    // The lines that count megabytes belong to the copying, so with nothing to copy only the
    // closing line is printed.
    if (c.copied.empty()) {
      EXPECT_EQ(printed.find("of 0 MB"), std::string::npos) << printed;
    }
    // The closing line counts the disc's 4 files, whether they were copied in this run or kept.
    EXPECT_TRUE(printed.ends_with("PROGRESS 1/1 extract: 4 files, 0 MB\n")) << printed;
    EXPECT_FALSE(fs::exists(in_disc("DATA/B.BIN.part")));
    EXPECT_EQ(read_file(in_disc("A.BIN")), c.a_after);
    EXPECT_EQ(read_file(in_disc("DATA/B.BIN")), text_of(pattern_bytes(2, 5000)));
    EXPECT_TRUE(stamp_matches(owner(), disc_dir(), stamp_text()));
  }
}

TEST_F(ExtractTest, AFolderReplacedByALinkIsExtractedAgainIntoARealFolder) {
  write(game_disc().file("DATA/A.BIN", pattern_bytes(1, 3000)).file("DATA/SUB/B.BIN", pattern_bytes(2, 2000)));
  ASSERT_TRUE(extract());
  const fs::path outside = dir_.mkdir("outside");
  dir_.write("outside/own.txt", "the outside folder's own");
  // Taken before the link is made; the comparison after the run shows that nothing was written or
  // deleted through it.
  const auto outside_before = testing::folder_contents(outside);
  fs::remove_all(in_disc("DATA"));
  // Some systems or accounts cannot create links, and the test then has nothing to check.
  if (!testing::make_folder_link(outside, in_disc("DATA"))) GTEST_SKIP() << testing::NO_LINKS_HERE;

  std::string printed;
  ::testing::internal::CaptureStderr();
  // The stamp still matches here, so the extraction starts again only because the files are
  // checked as well.
  ASSERT_TRUE(extract(&printed));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("WARN osprey_pipeline::extract: extract: " + platform::path_to_utf8(in_disc("DATA/A.BIN")) +
                             " is missing or incomplete; extracting again"));
  EXPECT_THAT(log, HasSubstr("WARN osprey_pipeline::extract: extract: removed the link " +
                             platform::path_to_utf8(in_disc("DATA")) + ", which stood where osprey keeps its own folder"));
  EXPECT_TRUE(printed.ends_with("PROGRESS 1/1 extract: 4 files, 0 MB\n")) << printed;
  EXPECT_EQ(testing::folder_contents(outside), outside_before);
  // symlink_status does not follow links; plain is_directory would accept a link to a folder too.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(in_disc("DATA"))));
  EXPECT_EQ(read_file(in_disc("DATA/A.BIN")), text_of(pattern_bytes(1, 3000)));
  EXPECT_EQ(read_file(in_disc("DATA/SUB/B.BIN")), text_of(pattern_bytes(2, 2000)));
  ASSERT_TRUE(extract(&printed));
  EXPECT_EQ(printed, "PROGRESS 1/1 extract: the disc is already extracted\n");
}

TEST_F(ExtractTest, ForeignEntriesAtItsOwnFilesAreReplacedNeverWrittenThrough) {
  write(game_disc().file("A.BIN", pattern_bytes(1, 3000)).file("DATA/B.BIN", pattern_bytes(2, 3000)));
  // An outside file of the disc file's size: following a link would keep or overwrite it.
  const std::string precious(3000, 'p');
  bool any = false;
  for (const auto& entry : testing::foreign_entries()) {
    // The places are a disc file, the temporary name of another, the block list and the stamp: one
    // for each kind of file the stage writes.
    for (const char* place : {"A.BIN", "DATA/B.BIN.part", ".osprey-lbn.tsv", ".osprey-stamp"}) {
      const std::string what = std::string(entry.name) + " at " + place;
      fs::remove_all(disc_dir());
      // Written anew in each round, so one round cannot spoil the target for the next.
      const fs::path outside_file = dir_.write("outside/target.bin", precious);
      const auto outside_before = testing::folder_contents(outside_file.parent_path());
      // DATA must exist before an entry can be made at DATA/B.BIN.part; this also creates the disc
      // folder.
      dir_.mkdir(in_disc("DATA"));
      // A kind of entry that this system cannot make is passed over; the test is skipped only if
      // none could be made.
      if (!entry.make(in_disc(place), outside_file)) continue;
      any = true;
      std::string printed;
      ::testing::internal::CaptureStderr();
      const Status status = extract(&printed);
      const std::string log = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(status) << what << ": " << status.error().message();
      // The stamp is deleted before the copying, whatever it is; the rest is replaced with a warning.
      if (std::string_view(place) != ".osprey-stamp") {
        EXPECT_THAT(log, HasSubstr("extract: removed ")) << what;
      }
      EXPECT_EQ(testing::folder_contents(outside_file.parent_path()), outside_before) << what;
      EXPECT_EQ(read_file(in_disc("A.BIN")), text_of(pattern_bytes(1, 3000))) << what;
      // fs::exists on the path alone would follow a link and take a dangling one for a missing
      // file.
      EXPECT_FALSE(fs::exists(fs::symlink_status(in_disc("DATA/B.BIN.part")))) << what;
      for (const char* own : {"A.BIN", "DATA/B.BIN", ".osprey-lbn.tsv", ".osprey-stamp"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in_disc(own)))) << what << ": " << own;
      }
      // The second run finds all in order, so the replaced entries left a complete folder with a
      // valid stamp.
      ASSERT_TRUE(extract(&printed)) << what;
      EXPECT_EQ(printed, "PROGRESS 1/1 extract: the disc is already extracted\n") << what;
    }
  }
  if (!any) GTEST_SKIP() << testing::NO_LINKS_HERE;
}

TEST_F(ExtractTest, AStampReachedThroughALinkNeverMatches) {
  write(game_disc().file("A.BIN", "a"));
  ASSERT_TRUE(extract());
  // A link to a file that holds the very stamp text: its bytes are not read.
  const fs::path outside_stamp = dir_.write("outside/stamp", stamp_text());
  // The real stamp has to go first, so that the link can take its name.
  fs::remove(in_disc(".osprey-stamp"));
  if (!testing::make_file_link(outside_stamp, in_disc(".osprey-stamp"))) GTEST_SKIP() << testing::NO_LINKS_HERE;
  EXPECT_FALSE(stamp_matches(owner(), disc_dir(), stamp_text()));
  std::string printed;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(extract(&printed));
  (void)::testing::internal::GetCapturedStderr();
  // The files are in place, so no megabyte line appears; the count is the 2 files of game_disc()
  // and A.BIN.
  EXPECT_EQ(printed, "PROGRESS 1/1 extract: 3 files, 0 MB\n") << "copied nothing, stamped again";
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in_disc(".osprey-stamp"))));
  // Clearing the old stamp must remove the link and not the file it leads to.
  EXPECT_EQ(read_file(outside_stamp), stamp_text());
}

TEST_F(ExtractTest, AnUnsafePathStopsTheRunBeforeAnythingIsWritten) {
  const char* names[] = {
      "..;1",             // "." after the trailing dot goes
      "...;1",            // ".."
      "X\\..\\..\\Y;1",   // backslashes inside one name
      "A:B;1",            // an alternate data stream
      "CON;1", "nul.txt;1", "COM1.BIN;1", "LPT9;1",
      "NAME ;1",          // a trailing space
      "NAME..;1",         // a trailing dot after the reader drops one
      "A\x01" "B;1", "A\x1b" "B;1",
      "DIR/...;1",
      "AUX/FILE.BIN",     // a device name as a folder
      ".osprey-lbn.tsv;1",   // extraction's own files
      ".OSPREY-STAMP;1",
      ".osprey-stamp/FILE.BIN",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // AAA.BIN is walked before names such as CON or X, so a check made file by file would already
    // have written it.
    write(game_disc().file("AAA.BIN", "written first if the check came late").file(name, "x"));
    auto status = extract();
    ASSERT_FALSE(status);
    EXPECT_TRUE(status.error().message().starts_with("the disc holds an unsafe path: ")) << status.error().message();
    // The message may end up on a terminal, so an escape character from a disc name must not
    // appear in it as it is.
    EXPECT_EQ(status.error().message().find('\x1b'), std::string::npos);
    // Since not even the disc folder is made, the rounds need no cleaning between them.
    EXPECT_FALSE(fs::exists(disc_dir()));
  }
}

TEST_F(ExtractTest, NamesThatWindowsTakesForOneStopTheRunBeforeAnythingIsWritten) {
  struct Case {
    std::vector<const char*> names;
    std::string message;
  };
  const std::string one_name = ", which are one name on Windows, where letter case does not count";
  // The messages name the clashing pair in walk order, not in the order written here: "ab" and
  // "AB" are reported as AB and ab. Version numbers are dropped and so is the dot of "DATA.;1",
  // which therefore meets the folder DATA.
  const Case cases[] = {
      {{"ab;1", "AB;1"}, "the disc holds both AB and ab" + one_name},
      {{"DATA/X.BIN", "data/Y.BIN"}, "the disc holds both DATA and data" + one_name},
      {{"A;1", "A;2"}, "the disc holds A twice (under two version numbers, which Windows does not keep)"},
      // Case pairs that Windows folds beyond Latin, Greek, Cyrillic and Armenian.
      {{"\xE2\x93\x90;1", "\xE2\x92\xB6;1"}, "the disc holds both \xE2\x92\xB6 and \xE2\x93\x90" + one_name},  // ⓐ Ⓐ
      {{"\xE2\x85\xB0;1", "\xE2\x85\xA0;1"}, "the disc holds both \xE2\x85\xA0 and \xE2\x85\xB0" + one_name},  // ⅰ Ⅰ
      {{"\xC6\x80;1", "\xC9\x83;1"}, "the disc holds both \xC6\x80 and \xC9\x83" + one_name},                  // ƀ Ƀ
      {{"\xE1\xBC\x80;1", "\xE1\xBC\x88;1"}, "the disc holds both \xE1\xBC\x80 and \xE1\xBC\x88" + one_name},  // ἀ Ἀ
      // A file and a folder of one name; a file beside the name it is copied through.
      {{"DATA.;1", "DATA/X.BIN"},
       "the disc holds both DATA/ and DATA, a file and a folder of one name, which cannot stand side by side"},
      {{"MOVIES/INTRO.PART;1", "MOVIES/intro;1"},
       "the disc holds both MOVIES/intro and MOVIES/INTRO.PART, the name under which osprey copies the first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    IsoWriter writer = game_disc();
    writer.file("AAA.BIN", "written first if the check came late");
    // Each file holds its own name as content; only the names matter here.
    for (const char* name : c.names) writer.file(name, name);
    write(writer);
    auto status = extract();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.message);
    EXPECT_FALSE(fs::exists(disc_dir()));
  }
}

TEST_F(ExtractTest, NamesThatWindowsKeepsApartAreAllExtracted) {
  const std::vector<std::pair<std::string, std::string>> apart[] = {
      {{"\xC4\xB0", "dotted"}, {"I", "plain"}},             // İ and I
      {{"\xC3\x9F", "sharp"}, {"SS", "double"}},           // ß and SS
      {{"\xE2\x84\xAA", "kelvin"}, {"K", "letter"}},       // the Kelvin sign and K
      {{"\xC4\xB1", "dotless"}, {"I", "plain"}},           // ı and I
      {{"\xC5\xBF", "long"}, {"S", "short"}},              // ſ and S
      // ".part" names with no file of their stem beside them.
      {{"MOVIES/INTRO.PART", "movie"}, {"DATA.PART/X.BIN", "in a folder"}, {"DATA.PART/INTRO", "elsewhere"}},
  };
  for (const auto& files : apart) {
    SCOPED_TRACE(files.front().second);
    IsoWriter writer = game_disc();
    for (const auto& [name, text] : files) writer.file(name, text);
    write(writer);
    // The files of the round before would otherwise stay and raise the count below.
    fs::remove_all(disc_dir());
    ASSERT_TRUE(extract());
    for (const auto& [name, text] : files) EXPECT_EQ(read_file(in_disc(name)), text) << name;
    std::size_t on_disk = 0;
    for (const auto& entry : fs::recursive_directory_iterator(disc_dir())) on_disk += entry.is_regular_file() ? 1 : 0;
    // Two files from game_disc(), the files of this round, the list and the stamp: 2 + 2 + 2 = 6
    // for a pair. Two names merged into one file would make the count fall short.
    EXPECT_EQ(on_disk, 2 + files.size() + 2) << "the list and the stamp beside the files";
  }
}

TEST_F(ExtractTest, AFileDeletedByHandIsExtractedAgainDespiteTheStamp) {
  write(game_disc().file("DATA/A.BIN", pattern_bytes(1, 3000)).file("DATA/B.BIN", "b"));
  ASSERT_TRUE(extract());
  // Both rounds use the same folder, so the second relies on the first having been repaired.
  for (const char* damaged : {"SLUS_123.45", "DATA/A.BIN"}) {
    SCOPED_TRACE(damaged);
    // Done before the damage, so that only what the next run writes has a new time.
    age_files();
    if (std::string_view(damaged) == "SLUS_123.45") {
      fs::remove(in_disc(damaged));
    } else {
      fs::resize_file(in_disc(damaged), 10);  // cut short
    }
    std::string printed;
    ASSERT_TRUE(extract(&printed));
    // The stamp matched before this run, yet exactly the damaged file is copied and the others
    // keep their old time.
    EXPECT_EQ(rewritten(), std::set<std::string>{damaged});
    EXPECT_TRUE(printed.ends_with("PROGRESS 1/1 extract: 4 files, 0 MB\n")) << printed;
    EXPECT_TRUE(stamp_matches(owner(), disc_dir(), stamp_text()));
  }
}

TEST_F(ExtractTest, ADirectoryLoopFailsBeforeAnythingIsWritten) {
  // BACK is a folder record that points to the block of the root folder, so following it would
  // lead the walk from LOOP back to its start.
  write(game_disc().file("AAA.BIN", "a").raw_dir("LOOP", dir_record("BACK", testing::ISO_ROOT_LBA, 2048, testing::ISO_FLAG_DIR)));
  auto status = extract();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "corrupt directory record at sector 18: directory loop");
  EXPECT_FALSE(fs::exists(disc_dir()));
}

TEST_F(ExtractTest, WalksSixtyFourLevelsAndNoMore) {
  // One value on each side of the limit: 64 nested folders pass, 65 are refused.
  for (const unsigned levels : {64u, 65u}) {
    std::string path;
    for (unsigned n = 0; n < levels; ++n) path += "D/";
    write(game_disc().file(path + "F.BIN", "deep"));
    auto opened = iso::open_image(image());
    ASSERT_TRUE(opened);
    std::set<std::uint32_t> visited;
    std::vector<DiscFile> files;
    // The walk is called directly, starting at the root with no folder visited yet, so the deep
    // path is not created on disk.
    auto walked = collect_files(opened->image, opened->image.root(), "", 0, visited, files);
    if (levels == 64) {
      ASSERT_TRUE(walked) << walked.error().message();
      // Asserted before files.front() is used, which needs a list that is not empty.
      ASSERT_EQ(files.size(), 3u);
      // The folder D sorts before SLUS_123.45 and SYSTEM.CNF, so its file is the first in walk
      // order.
      EXPECT_EQ(files.front().path, path + "F.BIN");
    } else {
      ASSERT_FALSE(walked);
      // Too many levels are reported with the same words as a real loop, although no folder here
      // is entered twice.
      EXPECT_TRUE(walked.error().message().ends_with(": directory loop")) << walked.error().message();
    }
  }
}

TEST_F(ExtractTest, FailuresNameWhatFailedAndLeaveNoStamp) {
  struct Case {
    const char* name;
    std::function<void(ExtractTest&)> setup;
    // A function, because the paths in the message lie in the temporary folder, which is known
    // only when the test runs.
    std::function<std::string(const ExtractTest&)> message;
    // The cause behind the message is compared by its beginning only, as its further text can
    // depend on the system.
    std::string cause_start;
    bool missing_image = false;
    bool data_past_the_end = false;
  };
  // Most setups put a real folder or file where the stage needs the other kind. Unlike the links
  // of the tests above, these are not removed: the stage fails and names the path.
  const Case cases[] = {
      {"the image's size cannot be read", [](ExtractTest&) {},
       [](const ExtractTest& t) { return "reading " + platform::path_to_utf8(t.dir_ / "gone.iso"); }, "", true},
      {"the list cannot be written",
       [](ExtractTest& t) { t.dir_.mkdir(t.in_disc(".osprey-lbn.tsv")); },
       [](const ExtractTest& t) { return "writing " + platform::path_to_utf8(t.in_disc(".osprey-lbn.tsv")); }, ""},
      {"a folder cannot be created",
       [](ExtractTest& t) { t.dir_.write(t.in_disc("DATA"), "a file where a folder goes"); },
       [](const ExtractTest& t) { return "creating " + platform::path_to_utf8(t.in_disc("DATA")); }, ""},
      {"the temporary file cannot be created",
       [](ExtractTest& t) { t.dir_.mkdir(t.in_disc("DATA/B.BIN.part")); },
       [](const ExtractTest& t) { return "creating " + platform::path_to_utf8(t.in_disc("DATA/B.BIN.part")); }, ""},
      {"a folder stands at the target",
       [](ExtractTest& t) { t.dir_.write(t.in_disc("DATA/B.BIN/KEEP"), "kept"); },
       [](const ExtractTest& t) { return "writing " + platform::path_to_utf8(t.in_disc("DATA/B.BIN")); }, ""},
      {"the image ends before a file's data", [](ExtractTest&) {},
       [](const ExtractTest&) { return std::string("extracting DATA/B.BIN"); }, "reading the disc image: ", false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(disc_dir());
    IsoWriter writer = game_disc();
    writer.file("A.BIN", "a");
    if (c.data_past_the_end) {
      // Block 100000 at 2048 bytes each is an offset of 204,800,000 bytes, far past the end of
      // this small image. The directory record itself is valid, so the failure comes only when the
      // data is read.
      writer.raw_dir("DATA", dir_record("B.BIN;1", 100000, 5000));
    } else {
      writer.file("DATA/B.BIN", pattern_bytes(2, 5000));
    }
    write(writer);
    dir_.mkdir(disc_dir());
    c.setup(*this);
    auto status = extract(nullptr, c.missing_image ? std::optional(dir_ / "gone.iso") : std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), c.message(*this));
    // The first entry of the chain is the message and the second its cause; the size is asserted
    // because the next line reads the second.
    ASSERT_GE(status.error().chain().size(), 2u);
    EXPECT_TRUE(status.error().chain()[1].starts_with(c.cause_start)) << status.error().chain()[1];
    // Without a stamp, the next run cannot take the unfinished folder for a complete one.
    EXPECT_FALSE(fs::exists(in_disc(".osprey-stamp")));
    // Only the case with a folder at the target creates this file; the failed run must leave it
    // and its content alone.
    if (fs::exists(in_disc("DATA/B.BIN/KEEP"))) {
      EXPECT_EQ(read_file(in_disc("DATA/B.BIN/KEEP")), "kept");
    }
  }
}

}  // namespace
}  // namespace osprey::pipeline
