/*
 * Checks the life of a folder's stamp: write_stamp puts a text into STAMP_FILE, stamp_matches
 * compares that file with an expected text, and clear_stamp takes it away. Each test works in a
 * TempDir and gets an owner from step_owner, which the three calls take along with the folder.
 * Later tests put a folder or a link where the stamp, or the folder holding it, belongs, and check
 * that nothing behind a link changes. Tests that need links skip themselves where none can be
 * made.
 */
#include "osprey/pipeline/stamp.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "osprey/pipeline/workspace.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using testing::TempDir;

TEST(Stamp, MatchesOnlyTheExactBytes) {
  TempDir dir;
  const platform::OwnedFolder owner = step_owner(dir.path(), "test");
  const std::string text = "disc 100 bytes, boot ELF abc\n";
  // An absent file is a plain mismatch, so a caller needs no check for existence first.
  EXPECT_FALSE(stamp_matches(owner, dir.path(), text)) << "no stamp yet";
  ASSERT_TRUE(write_stamp(owner, dir.path(), text));
  EXPECT_TRUE(stamp_matches(owner, dir.path(), text));
  EXPECT_FALSE(stamp_matches(owner, dir.path(), text + "\n")) << "one line feed more in the expected text";
  EXPECT_FALSE(stamp_matches(owner, dir.path(), "disc 100 bytes, boot ELF abc")) << "one byte less";
  EXPECT_FALSE(stamp_matches(owner, dir.path(), "disc 101 bytes, boot ELF abc\n"));

  // Now the file varies and the expected text stays. dir.write goes round write_stamp, so the
  // bytes on disk are the test's own choice.
  dir.write(std::string(STAMP_FILE), text + "\n");
  EXPECT_FALSE(stamp_matches(owner, dir.path(), text)) << "a stamp with an extra trailing line feed";
  // A text-mode read on Windows would turn CR LF into a single line feed and report a match, so
  // the stamp has to be compared as raw bytes.
  dir.write(std::string(STAMP_FILE), "disc 100 bytes, boot ELF abc\r\n");
  EXPECT_FALSE(stamp_matches(owner, dir.path(), text)) << "no line-end conversion";
}

TEST(Stamp, ClearRemovesTheFileAndToleratesItsAbsence) {
  TempDir dir;
  const platform::OwnedFolder owner = step_owner(dir.path(), "test");
  ASSERT_TRUE(write_stamp(owner, dir.path(), "x\n"));
  ASSERT_TRUE(clear_stamp(owner, dir.path()));
  EXPECT_FALSE(std::filesystem::exists(dir / std::string(STAMP_FILE)));
  EXPECT_TRUE(clear_stamp(owner, dir.path())) << "a second clear succeeds";
  // Here the parent folder is missing as well; that counts as cleared too, since no stamp is left.
  EXPECT_TRUE(clear_stamp(owner, dir / "missing-folder"));
}

TEST(Stamp, ClearNeverRemovesAFolder) {
  TempDir dir;
  const platform::OwnedFolder owner = step_owner(dir.path(), "test");
  dir.mkdir(std::string(STAMP_FILE));
  EXPECT_FALSE(clear_stamp(owner, dir.path()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / std::string(STAMP_FILE)));
  EXPECT_FALSE(stamp_matches(owner, dir.path(), ""));
}

TEST(Stamp, WriteReplacesTheWholeContent) {
  TempDir dir;
  const platform::OwnedFolder owner = step_owner(dir.path(), "test");
  ASSERT_TRUE(write_stamp(owner, dir.path(), "a much longer stamp text\n"));
  // The second text is shorter on purpose. Written over the first without truncation, its 6 bytes
  // would replace only "a much" and leave " longer stamp text" behind.
  ASSERT_TRUE(write_stamp(owner, dir.path(), "short\n"));
  EXPECT_EQ(testing::read_file(dir / std::string(STAMP_FILE)), "short\n");
}

TEST(Stamp, WriteFailureNamesTheStamp) {
  TempDir dir;
  const platform::OwnedFolder owner = step_owner(dir.path(), "test");
  const auto written = write_stamp(owner, dir / "missing-folder", "x\n");
  ASSERT_FALSE(written);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(written.error().message().rfind("writing ", 0), 0u) << written.error().message();
  EXPECT_NE(written.error().message().find(".osprey-stamp"), std::string::npos);
  EXPECT_EQ(written.error().chain().size(), 2u);

  // The second way to fail: the parent folder exists, but a folder has taken the stamp's own name.
  dir.mkdir(std::string(STAMP_FILE));
  const auto onto_folder = write_stamp(owner, dir.path(), "x\n");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().message().rfind("writing ", 0), 0u) << onto_folder.error().message();
}

TEST(Stamp, ALinkIsNeverTheStampNorWrittenThrough) {
  TempDir dir;
  const std::filesystem::path disc = dir.mkdir("disc");
  const platform::OwnedFolder owner = step_owner(disc, "extract");
  // The link's target holds the very text that is expected.
  const auto outside = dir.write("outside/stamp", "x\n");
  if (!testing::make_file_link(outside, disc / STAMP_FILE)) GTEST_SKIP() << testing::NO_LINKS_HERE;
  EXPECT_FALSE(stamp_matches(owner, disc, "x\n"));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_stamp(owner, disc, "y\n"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("extract: removed the link"), std::string::npos);
  // symlink_status looks at the entry itself without following it, so this holds only if a real
  // file has replaced the link.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(disc / STAMP_FILE)));
  EXPECT_EQ(testing::read_file(disc / STAMP_FILE), "y\n");

  // The write above left a real file, which must go before a link can take its place again to test
  // clearing.
  ASSERT_TRUE(std::filesystem::remove(disc / STAMP_FILE));
  ASSERT_TRUE(testing::make_file_link(outside, disc / STAMP_FILE));
  ASSERT_TRUE(clear_stamp(owner, disc));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(disc / STAMP_FILE)));
  // Covers both halves of the test: neither the write nor the clear reached the link's target.
  EXPECT_EQ(testing::read_file(outside), "x\n");
}

TEST(Stamp, AStageFolderThatIsALinkIsNeitherReadNorClearedNorWrittenThrough) {
  TempDir dir;
  const std::filesystem::path elsewhere = dir.mkdir("elsewhere");
  dir.write("elsewhere/.osprey-stamp", "x\n");
  const std::filesystem::path disc = dir / "disc";
  const platform::OwnedFolder owner = step_owner(disc, "extract");
  if (!testing::make_folder_link(elsewhere, disc)) GTEST_SKIP() << testing::NO_LINKS_HERE;
  EXPECT_FALSE(stamp_matches(owner, disc, "x\n"));
  ASSERT_TRUE(clear_stamp(owner, disc));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(write_stamp(owner, disc, "y\n"));
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(disc)));
  EXPECT_EQ(testing::read_file(disc / STAMP_FILE), "y\n");
  // Compares the whole folder, so a changed stamp, a deleted one or an extra file would each show
  // up.
  EXPECT_EQ(testing::folder_contents(elsewhere), (std::map<std::string, std::string>{{".osprey-stamp", "x\n"}}));
}

}  // namespace
}  // namespace osprey::pipeline
