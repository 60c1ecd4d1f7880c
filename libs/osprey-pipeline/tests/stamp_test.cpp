#include "osprey/pipeline/stamp.hpp"

#include <gtest/gtest.h>

#include "osprey/pipeline/workspace.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using testing::TempDir;

TEST(Stamp, MatchesOnlyTheExactBytes) {
  TempDir dir;
  const platform::OwnedFolder owner = step_owner(dir.path(), "test");
  const std::string text = "disc 100 bytes, boot ELF abc\n";
  EXPECT_FALSE(stamp_matches(owner, dir.path(), text)) << "no stamp yet";
  ASSERT_TRUE(write_stamp(owner, dir.path(), text));
  EXPECT_TRUE(stamp_matches(owner, dir.path(), text));
  EXPECT_FALSE(stamp_matches(owner, dir.path(), text + "\n")) << "one line feed more in the expected text";
  EXPECT_FALSE(stamp_matches(owner, dir.path(), "disc 100 bytes, boot ELF abc")) << "one byte less";
  EXPECT_FALSE(stamp_matches(owner, dir.path(), "disc 101 bytes, boot ELF abc\n"));

  dir.write(std::string(STAMP_FILE), text + "\n");
  EXPECT_FALSE(stamp_matches(owner, dir.path(), text)) << "a stamp with an extra trailing line feed";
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
  ASSERT_TRUE(write_stamp(owner, dir.path(), "short\n"));
  EXPECT_EQ(testing::read_file(dir / std::string(STAMP_FILE)), "short\n");
}

TEST(Stamp, WriteFailureNamesTheStamp) {
  TempDir dir;
  const platform::OwnedFolder owner = step_owner(dir.path(), "test");
  const auto written = write_stamp(owner, dir / "missing-folder", "x\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message().rfind("writing ", 0), 0u) << written.error().message();
  EXPECT_NE(written.error().message().find(".osprey-stamp"), std::string::npos);
  EXPECT_EQ(written.error().chain().size(), 2u);

  dir.mkdir(std::string(STAMP_FILE));
  const auto onto_folder = write_stamp(owner, dir.path(), "x\n");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().message().rfind("writing ", 0), 0u) << onto_folder.error().message();
}

}  // namespace
}  // namespace osprey::pipeline
