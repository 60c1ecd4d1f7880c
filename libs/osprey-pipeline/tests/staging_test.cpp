/*
 * Stages a small made-up checkout, generated code and host into temporary folders and checks the
 * resulting files, the counts of changed and removed files, the progress lines and the warnings.
 * Most tests build a StageFixture and call the local stage(), which makes a fresh list with
 * staging_list and hands it to stage_files together with a patcher that knows one file. Many stage
 * once to fill the folder, disturb the sources or the staged tree, then stage again and compare
 * the counts with what was disturbed. Tests that need links, FIFOs, very deep folders or a file
 * system that ignores case skip themselves where the machine has none.
 */
#include "osprey/pipeline/staging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/unlistable_folder.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::read_file;
using osprey::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An unknown count (nullopt) and a count of 0 both fall back to 4 workers. Other counts are used
// as they are up to 8, so 6 stays 6 and 64 becomes 8.
TEST(StageWorkers, MachineParallelismCappedAtEight) {
  EXPECT_EQ(stage_workers(std::nullopt), 4u);
  EXPECT_EQ(stage_workers(0u), 4u);
  EXPECT_EQ(stage_workers(1u), 1u);
  EXPECT_EQ(stage_workers(6u), 6u);
  EXPECT_EQ(stage_workers(64u), 8u);
}

// The chunk size is the number of files divided by the workers, rounded up, and the last chunk
// takes what is left. 10 files for 4 workers give size 3 and so 3, 3, 3, 1, while 9 files are used
// up after three chunks and the fourth worker gets none. No chunk is ever empty: 5 files for 8
// workers give five chunks of 1.
TEST(ChunkSizes, ConsecutiveChunksOfCeilingSize) {
  EXPECT_EQ(chunk_sizes(4096, 8), std::vector<std::size_t>(8, 512));
  EXPECT_EQ(chunk_sizes(1808, 8), std::vector<std::size_t>(8, 226));
  EXPECT_EQ(chunk_sizes(5, 8), std::vector<std::size_t>(5, 1));
  EXPECT_THAT(chunk_sizes(10, 4), ElementsAre(3, 3, 3, 1));
  EXPECT_THAT(chunk_sizes(9, 4), ElementsAre(3, 3, 3));  // fewer chunks than workers
  EXPECT_TRUE(chunk_sizes(0, 8).empty());
}

// The key is the path from a tree folder's name onwards, with forward slashes, and nullopt when no
// component is such a name.
TEST(PatchKey, FromTheLastTreeComponentOn) {
  const fs::path stage = platform::path_from_utf8("/cache/SLUS_208.27/stage");
  EXPECT_EQ(patch_key(stage / "ps2xRuntime" / "src" / "lib" / "ps2_runtime.cpp"), "ps2xRuntime/src/lib/ps2_runtime.cpp");
  // Both tree names occur in this path and the later one counts. A checkout that lies below a
  // folder named like a tree therefore still gets the right keys.
  EXPECT_EQ(patch_key(platform::path_from_utf8("/ps2xRuntime/x/ps2xIOP/src/a.cpp")), "ps2xIOP/src/a.cpp");
  EXPECT_EQ(patch_key(stage / "PS2XRUNTIME" / "a.cpp"), std::nullopt);  // case-sensitive
  EXPECT_EQ(patch_key(stage / "other" / "a.cpp"), std::nullopt);
}

/// A small PS2Recomp checkout, generated code and runtime host.
struct StageFixture {
  // Has to come first: sources and stage are initialised from it, in declaration order.
  TempDir dir;
  StageSources sources{dir / "ps2recomp", dir / "host", dir / "recomp" / "src"};
  fs::path stage = dir.mkdir("stage");

  // Lists ten files for staging: five from the two checkout trees, four generated ones and the
  // host's main.cpp. Two of the ten, the checkout's and the generated register_functions.cpp,
  // share one target. patched.cpp and plain.cpp have CRLF line ends, so that a patched file can be
  // told from a plain copy.
  StageFixture() {
    dir.write("ps2recomp/ps2xRuntime/CMakeLists.txt", "project(runtime)\r\n");
    dir.write("ps2recomp/ps2xRuntime/src/lib/patched.cpp", "int a = 1;\r\nint b = 2;\r\n");
    dir.write("ps2recomp/ps2xRuntime/src/lib/plain.cpp", "int c;\r\n");
    dir.write("ps2recomp/ps2xIOP/src/iop.cpp", "iop\n");
    // The checkout's own runner file, which the generated one replaces.
    dir.write("ps2recomp/ps2xRuntime/src/runner/register_functions.cpp", "checkout's");
    // Lies in a checkout folder that is not one of the two staged trees, so it must not turn up in
    // the stage.
    dir.write("ps2recomp/ps2xRecomp/tools/not_staged.txt", "x");
    dir.write("recomp/src/register_functions.cpp", "reg");
    dir.write("recomp/src/ps2_recompiled_functions.h", "fn");
    dir.write("recomp/src/ps2_recompiled_stubs.h", "stubs");
    dir.write("recomp/src/func_00100000.cpp", "f");
    dir.write("host/main.cpp", "int main() {}\n");
  }
};

/// Patches one file: "a = 1" becomes "a = 42"; counts the keys asked about.
SourcePatcher test_patcher() {
  // The first function says whether a key has a patch at all, the second one patches the text.
  // Files that the first one declines are copied unchanged.
  return SourcePatcher{
      [](std::string_view key) { return key == "ps2xRuntime/src/lib/patched.cpp"; },
      [](std::string_view key, std::string_view text) -> Result<std::string> {
        std::string out(text);
        // The "\n" right after the semicolon matches only text with LF line ends. The fixture's
        // file has CRLF, so the patch applies only if the stage converts the text first.
        const auto at = out.find("a = 1;\n");
        // Searching again from one past the first hit finds a second occurrence, which is refused
        // like a missing one: the text to replace must occur exactly once.
        if (at == std::string::npos || out.find("a = 1;\n", at + 1) != std::string::npos) {
          return fail("osprey's patch for {} matches 0 times (expected once); PS2Recomp changed: int a = 1;", key);
        }
        // 7 is the length of "a = 1;\n" with its line end.
        out.replace(at, 7, "a = 42;\n");
        return out;
      }};
}

// Builds the list anew on each call, so that sources which a test added, removed or renamed in
// between are seen. An error from the list is passed on and nothing is staged.
Result<StageSummary> stage(const StageFixture& f, unsigned workers = 3) {
  auto list = staging_list(f.sources, f.stage);
  if (!list) return fail(std::move(list.error()));
  return stage_files(*list, f.stage, test_patcher(), workers);
}

// Gives the last write time of each regular file below the stage. Folders are left out, as their
// times are not what the tests compare.
std::map<fs::path, fs::file_time_type> staged_times(const fs::path& stage) {
  std::map<fs::path, fs::file_time_type> times;
  for (const auto& entry : fs::recursive_directory_iterator(stage)) {
    if (entry.is_regular_file()) times[entry.path()] = entry.last_write_time();
  }
  return times;
}

TEST(StageBuildTree, StagesTreesGeneratedCodeAndHost) {
  const StageFixture f;
  // Lies in the stage folder but outside the two trees, where the removal of stale files must not
  // reach.
  f.dir.write("stage/elsewhere/keep.txt", "not ours");
  ::testing::internal::CaptureStdout();
  auto summary = stage(f);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->total, 10u);
  EXPECT_EQ(summary->changed, 9u);  // the checkout's register_functions.cpp is passed over
  EXPECT_EQ(summary->removed, 0u);
  // Ten files fit into one batch, which makes a single progress line.
  EXPECT_EQ(out, "PROGRESS 10/10 stage: 10 of 10 files\n");

  const fs::path rt = f.stage / "ps2xRuntime";
  EXPECT_EQ(read_file(rt / "src/lib/patched.cpp"), "int a = 42;\nint b = 2;\n");  // patched: LF line ends
  EXPECT_EQ(read_file(rt / "src/lib/plain.cpp"), "int c;\r\n");                   // copied byte for byte
  EXPECT_EQ(read_file(rt / "CMakeLists.txt"), "project(runtime)\r\n");
  EXPECT_EQ(read_file(f.stage / "ps2xIOP/src/iop.cpp"), "iop\n");
  EXPECT_EQ(read_file(rt / "include/ps2_recompiled_stubs.h"), "stubs");
  EXPECT_EQ(read_file(rt / "include/ps2_recompiled_functions.h"), "fn");
  EXPECT_EQ(read_file(rt / "src/runner/register_functions.cpp"), "reg");
  EXPECT_EQ(read_file(rt / "src/runner/func_00100000.cpp"), "f");
  EXPECT_EQ(read_file(rt / "src/runner/main.cpp"), "int main() {}\n");
  EXPECT_FALSE(fs::exists(f.stage / "ps2xRecomp"));
  EXPECT_EQ(read_file(f.stage / "elsewhere/keep.txt"), "not ours");
}

TEST(StageBuildTree, UnchangedRunRewritesNothing) {
  const StageFixture f;
  ASSERT_TRUE(stage(f));
  // Old times, so that any rewrite shows whatever the clock's resolution.
  // Whole seconds: Windows keeps file times in 100 ns steps.
  const fs::file_time_type old =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(48));
  for (const auto& [path, time] : staged_times(f.stage)) fs::last_write_time(path, old);

  // Uses 8 workers where the first run had 3, so the split into chunks must not cause a rewrite
  // either.
  auto again = stage(f, 8);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->changed, 0u);
  EXPECT_EQ(again->removed, 0u);
  for (const auto& [path, time] : staged_times(f.stage)) EXPECT_EQ(time, old) << path;
}

TEST(StageBuildTree, RestoresEditedFilesAndRemovesStaleOnes) {
  const StageFixture f;
  ASSERT_TRUE(stage(f));
  const fs::path rt = f.stage / "ps2xRuntime";
  // Differs from the staged text by one letter at equal length, so comparing sizes alone would
  // miss the edit.
  f.dir.write("stage/ps2xRuntime/src/lib/plain.cpp", "int d;\r\n");       // same size
  f.dir.write("stage/ps2xRuntime/src/lib/patched.cpp", "edited by hand");  // other size
  fs::remove(f.dir / "ps2recomp/ps2xIOP/src/iop.cpp");
  fs::remove(f.dir / "recomp/src/func_00100000.cpp");
  f.dir.write("stage/ps2xIOP/extra/left.cpp", "stale");

  auto summary = stage(f);
  ASSERT_TRUE(summary) << summary.error().message();
  // Ten entries less the two sources just deleted. The two edited files are written again, and
  // three go: the staged copies of the deleted sources and left.cpp, which never had a source.
  EXPECT_EQ(summary->total, 8u);
  EXPECT_EQ(summary->changed, 2u);
  EXPECT_EQ(summary->removed, 3u);
  EXPECT_EQ(read_file(rt / "src/lib/plain.cpp"), "int c;\r\n");
  EXPECT_EQ(read_file(rt / "src/lib/patched.cpp"), "int a = 42;\nint b = 2;\n");
  EXPECT_FALSE(fs::exists(f.stage / "ps2xIOP/src/iop.cpp"));
  EXPECT_FALSE(fs::exists(rt / "src/runner/func_00100000.cpp"));
  EXPECT_TRUE(fs::is_directory(f.stage / "ps2xIOP/extra"));  // folders stay
}

// register_functions.cpp is listed twice, first from the checkout and then from the generated
// code, and the two entries may fall to different workers. If both were written, the result would
// depend on which worker came last, and the second run could find something to change.
TEST(StageBuildTree, LaterEntryForOneFileWinsWhateverTheWorkers) {
  for (const unsigned workers : {1u, 8u}) {  // one chunk; a chunk per file
    const StageFixture f;
    ASSERT_TRUE(stage(f, workers));
    const fs::path runner = f.stage / "ps2xRuntime/src/runner/register_functions.cpp";
    EXPECT_EQ(read_file(runner), "reg") << workers;
    auto again = stage(f, workers);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->changed, 0u) << workers;
    EXPECT_EQ(read_file(runner), "reg") << workers;
  }
}

/// Whether the folder's file system takes names without regard to case.
bool ignores_case(const TempDir& dir) {
  // The probe lands beside the stage folder, not in it, so it does not affect the counts.
  dir.write("case-probe", "");
  return fs::exists(dir / "CASE-PROBE");
}

TEST(StageBuildTree, CheckoutRenamedByCaseOnlyKeepsItsStagedFiles) {
  const StageFixture f;
  if (!ignores_case(f.dir)) GTEST_SKIP() << "this file system tells names apart by case";
  ASSERT_TRUE(stage(f));
  const fs::path checkout = f.dir / "ps2recomp";
  // A file renamed and edited, and a folder renamed, both by case only.
  fs::rename(checkout / "ps2xRuntime/src/lib/plain.cpp", checkout / "ps2xRuntime/src/lib/Plain.cpp");
  // Same length as the old text, so the edit shows only in the contents.
  f.dir.write("ps2recomp/ps2xRuntime/src/lib/Plain.cpp", "int C;\r\n");
  fs::rename(checkout / "ps2xIOP/src", checkout / "ps2xIOP/Src");
  fs::remove(f.dir / "recomp/src/func_00100000.cpp");

  auto again = stage(f);
  ASSERT_TRUE(again) << again.error().message();
  // Only the edited Plain.cpp counts as changed. iop.cpp lies below a renamed folder but has the
  // same contents. Were names compared exactly, the files staged under the old spelling would look
  // stale, and deleting them would delete the new ones, which are the same files here.
  EXPECT_EQ(again->changed, 1u);
  EXPECT_EQ(again->removed, 1u);  // only the file that really went
  EXPECT_EQ(read_file(f.stage / "ps2xRuntime/src/lib/Plain.cpp"), "int C;\r\n");
  EXPECT_EQ(read_file(f.stage / "ps2xIOP/Src/iop.cpp"), "iop\n");
  EXPECT_FALSE(fs::exists(f.stage / "ps2xRuntime/src/runner/func_00100000.cpp"));

  // Another run must find nothing to do, or a rename by case would cause work on every run.
  auto third = stage(f);
  ASSERT_TRUE(third) << third.error().message();
  EXPECT_EQ(third->changed, 0u);
  EXPECT_EQ(third->removed, 0u);
}

TEST(StageBuildTree, StaleFilesGoEvenBelowTheLongestPathTheSystemTakes) {
  const StageFixture f;
  ASSERT_TRUE(stage(f));
  // A chain of folders too deep for one path: the stage's walk takes them one
  // by one, so its file at the bottom is reached as well.
  const auto deep = osprey::testing::UnlistableFolder::make(f.stage / "ps2xRuntime");
  if (!deep) GTEST_SKIP() << "every folder that can be made here can be listed";
  // Many folders beside it, so that some come after it in the listing.
  for (int i = 0; i < 30; ++i) f.dir.write("stage/ps2xRuntime/stale" + std::to_string(i) + "/left.cpp", "stale");

  auto again = stage(f);
  ASSERT_TRUE(again) << again.error().message();
  // The 30 left.cpp files and the one at the bottom of the deep chain. Giving up at the chain
  // would leave some of them behind.
  EXPECT_EQ(again->removed, 31u);
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(fs::exists(f.stage / ("ps2xRuntime/stale" + std::to_string(i) + "/left.cpp")));
}

/// Runs `work` and gives what it logged.
std::string logged_by(const std::function<void()>& work) {
  ::testing::internal::CaptureStderr();
  // Standard error is captured, as the warnings are expected there. The return value is the log,
  // so callers store the result of their work through a captured reference.
  work();
  return ::testing::internal::GetCapturedStderr();
}

TEST(StageBuildTree, AStagedFileOrFolderReplacedByALinkIsStagedAgainInItsPlace) {
  const StageFixture f;
  ASSERT_TRUE(stage(f));
  const fs::path outside = f.dir.mkdir("outside");
  // The files outside carry the names of staged files but other contents, so a write that followed
  // a link would show in the comparison with outside_before.
  f.dir.write("outside/CMakeLists.txt", "outside's own\n");
  f.dir.write("outside/include/ps2_recompiled_functions.h", "outside's fn");
  f.dir.write("outside/include/ps2_recompiled_stubs.h", "outside's stubs");
  const auto outside_before = osprey::testing::folder_contents(outside);
  const fs::path cmake_lists = f.stage / "ps2xRuntime" / "CMakeLists.txt";
  const fs::path include = f.stage / "ps2xRuntime" / "include";
  // The staged file and folder have to go first, since the links are made at their paths.
  fs::remove(cmake_lists);
  fs::remove_all(include);
  if (!osprey::testing::make_file_link(outside / "CMakeLists.txt", cmake_lists) ||
      !osprey::testing::make_folder_link(outside / "include", include)) {
    GTEST_SKIP() << osprey::testing::NO_LINKS_HERE;
  }

  // Starts as an error, so the check below fails unless the lambda really stored a result.
  Result<StageSummary> again = fail("not run");
  const std::string log = logged_by([&] { again = stage(f); });
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->changed, 3u);  // the file and the two headers in the folder
  EXPECT_EQ(again->removed, 0u);
  // The links themselves are removed. What they point to stays as it was.
  EXPECT_EQ(osprey::testing::folder_contents(outside), outside_before);
  EXPECT_EQ(read_file(cmake_lists), "project(runtime)\r\n");
  // symlink_status does not follow links. Asking about the path itself would also accept a link to
  // a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cmake_lists)));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(include)));
  EXPECT_EQ(read_file(include / "ps2_recompiled_functions.h"), "fn");
  EXPECT_EQ(read_file(include / "ps2_recompiled_stubs.h"), "stubs");
  for (const fs::path& replaced : {cmake_lists, include}) {
    EXPECT_THAT(log, HasSubstr("WARN osprey_pipeline::stage: stage: removed the link " + platform::path_to_utf8(replaced)));
  }
  auto third = stage(f);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->changed, 0u);
}

// Opening a FIFO for reading normally waits until something opens it for writing. A stage that
// opened the old file to compare it, without looking at its kind first, would hang here.
TEST(StageBuildTree, AFifoAtAStagedPathNeitherBlocksNorStays) {
  const StageFixture f;
  ASSERT_TRUE(stage(f));
  // One file that is copied and one that is patched, so both ways of writing a file meet a FIFO.
  const fs::path copied = f.stage / "ps2xRuntime/src/lib/plain.cpp";
  const fs::path patched = f.stage / "ps2xRuntime/src/lib/patched.cpp";
  fs::remove(copied);
  fs::remove(patched);
  if (!osprey::testing::make_fifo(copied) || !osprey::testing::make_fifo(patched)) {
    GTEST_SKIP() << "no FIFOs in folders here";
  }
  Result<StageSummary> again = fail("not run");
  const std::string log = logged_by([&] { again = stage(f); });
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->changed, 2u);
  EXPECT_EQ(read_file(copied), "int c;\r\n");
  EXPECT_EQ(read_file(patched), "int a = 42;\nint b = 2;\n");
  EXPECT_THAT(log, HasSubstr("stage: removed " + platform::path_to_utf8(copied) + ", a FIFO, socket or device"));
}

// Here the whole tree folder is a link, put in place before the first run. Walking through it
// would delete stale.cpp outside, and copying through it would overwrite src/iop.cpp there.
TEST(StageBuildTree, AStagedTreeThatIsALinkIsNeitherWalkedNorEmptied) {
  const StageFixture f;
  // What the stale pass would delete, and a file the copy would overwrite.
  const fs::path outside = f.dir.mkdir("outside");
  f.dir.write("outside/stale.cpp", "not staged");
  f.dir.write("outside/src/iop.cpp", "outside's own");
  const auto outside_before = osprey::testing::folder_contents(outside);
  if (!osprey::testing::make_folder_link(outside, f.stage / "ps2xIOP")) GTEST_SKIP() << osprey::testing::NO_LINKS_HERE;

  Result<StageSummary> summary = fail("not run");
  const std::string log = logged_by([&] { summary = stage(f); });
  ASSERT_TRUE(summary) << summary.error().message();
  // Neither the link nor the files behind it count as removed. The link shows up only in the log.
  EXPECT_EQ(summary->removed, 0u);
  EXPECT_EQ(osprey::testing::folder_contents(outside), outside_before);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(f.stage / "ps2xIOP")));
  EXPECT_EQ(read_file(f.stage / "ps2xIOP/src/iop.cpp"), "iop\n");
  EXPECT_THAT(log, HasSubstr("stage: removed the link " + platform::path_to_utf8(f.stage / "ps2xIOP")));
}

TEST(StageBuildTree, LargeListGoesInBatchesWithAProgressLineEach) {
  const TempDir dir;
  std::vector<StageFile> list;
  // One file more than a batch: two batches, the second of 4 files.
  for (int i = 0; i < 4100; ++i) {
    // Spreads the files over 50 folders: number 4099 goes to folder 49, as 4099 % 50 is 49, which
    // is the path read back at the end.
    const auto name = fs::path("ps2xRuntime") / "src" / std::to_string(i % 50) / (std::to_string(i) + ".cpp");
    list.push_back({dir.write(fs::path("in") / name, std::to_string(i)), dir / "stage" / name});
  }
  ::testing::internal::CaptureStdout();
  // Calls stage_files directly with a list made by hand. None of its keys is the one that the
  // patcher knows, so all files are plain copies.
  auto summary = stage_files(list, dir / "stage", test_patcher(), 8);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->changed, 4100u);
  EXPECT_EQ(out,
            "PROGRESS 4096/4100 stage: 4096 of 4100 files\n"
            "PROGRESS 4100/4100 stage: 4100 of 4100 files\n");
  EXPECT_EQ(read_file(dir / "stage/ps2xRuntime/src/49/4099.cpp"), "4099");
}

TEST(StageBuildTree, PatchMismatchFailsAndLeavesTheFileUnwritten) {
  const StageFixture f;
  // Without "a = 1;" the patcher finds nothing to replace and returns its error.
  f.dir.write("ps2recomp/ps2xRuntime/src/lib/patched.cpp", "int a = 2;\n");
  ::testing::internal::CaptureStdout();
  auto summary = stage(f, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // no progress line for a failed batch
  ASSERT_FALSE(summary);
  EXPECT_THAT(summary.error().message(), HasSubstr("osprey's patch for ps2xRuntime/src/lib/patched.cpp matches 0 times"));
  EXPECT_FALSE(fs::exists(f.stage / "ps2xRuntime/src/lib/patched.cpp"));
}

TEST(StageBuildTree, FileToPatchThatIsNotUtf8Fails) {
  const StageFixture f;
  // The byte 0xFF never occurs in UTF-8. The line to patch is there once, so the encoding is the
  // only thing that can make this run fail.
  f.dir.write("ps2recomp/ps2xRuntime/src/lib/patched.cpp", "int a = 1;\n\xff\n");
  auto summary = stage(f);
  ASSERT_FALSE(summary);
  EXPECT_THAT(summary.error().message(), HasSubstr("not valid UTF-8"));
}

// A missing tree is an error already when the list is made, before any file is staged. Taken as an
// empty tree, it would make all its staged files look stale.
TEST(StageBuildTree, MissingCheckoutTreeFails) {
  const StageFixture f;
  fs::remove_all(f.dir / "ps2recomp/ps2xIOP");
  EXPECT_FALSE(staging_list(f.sources, f.stage));
}

TEST(StageBuildTree, GeneratedNameThatIsNotAPlainFileIsRefused) {
  const StageFixture f;
  // A colon is a drive or stream separator on Windows; only POSIX can hold such a name.
  if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "Windows cannot hold the name";
  std::ofstream(f.dir / "recomp/src/C:evil.cpp").close();
  auto list = staging_list(f.sources, f.stage);
  // The name is refused while the list is made, so nothing is written under it, and the message
  // says which file it was.
  ASSERT_FALSE(list);
  EXPECT_THAT(list.error().message(), HasSubstr("C:evil.cpp"));
}

}  // namespace
}  // namespace osprey::pipeline
