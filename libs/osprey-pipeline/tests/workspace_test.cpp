/*
 * Checks the folder layout of a game's workspace: workspace_paths only works out the paths, while
 * create_workspace makes the folders or returns an error. The tests that create folders use
 * TempDir::outside_repo, because create_workspace refuses a cache inside the source tree. Files or
 * links put under the serial's folder beforehand show how it treats what is already there.
 */
#include "osprey/pipeline/workspace.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/env.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using testing::TempDir;

TEST(Workspace, PathsFollowTheSerial) {
  const GameWorkspace ws = workspace_paths("cache", "SLUS_208.27");
  EXPECT_EQ(ws.root, std::filesystem::path("cache") / "SLUS_208.27");
  EXPECT_EQ(ws.disc, ws.root / "disc");
  EXPECT_EQ(ws.ghidra, ws.root / "ghidra");
  EXPECT_EQ(ws.map, ws.root / "map");
  EXPECT_EQ(ws.recomp, ws.root / "recomp");
  EXPECT_EQ(ws.stage, ws.root / "stage");
  EXPECT_EQ(ws.build, ws.root / "build");
  // Working out the paths must leave the disk untouched.
  EXPECT_FALSE(std::filesystem::exists(ws.root));
}

TEST(Workspace, CreatesEveryFolderAndKeepsWhatExists) {
  TempDir dir = TempDir::outside_repo();
  const auto cache = dir / "deep" / "cache";
  // Writing this file first means that the root and disc already exist when create_workspace runs,
  // while the other step folders are new.
  const auto keep = dir.write("deep/cache/SLUS_208.27/disc/SYSTEM.CNF", "BOOT2 = x\n");
  const auto ws = create_workspace(cache);
  ASSERT_TRUE(ws) << ws.error().message();
  for (const auto& folder : {ws->root, ws->disc, ws->ghidra, ws->map, ws->recomp, ws->stage, ws->build}) {
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
  EXPECT_EQ(testing::read_file(keep), "BOOT2 = x\n");
}

TEST(Workspace, RefusesACacheInsideTheSourceTreeAndCreatesNothing) {
  TempDir dir = TempDir::outside_repo();
  // This marker file makes the temporary folder count as a source tree, with the cache one level
  // below it.
  dir.write(".osprey-root", "");
  const auto cache = dir / "cache";
  const auto ws = create_workspace(cache);
  ASSERT_FALSE(ws);
  EXPECT_NE(ws.error().message().find("inside the osprey source tree"), std::string::npos) << ws.error().message();
  // The refusal has to come before the first folder is made, or a stray cache would stay in the
  // tree.
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST(Workspace, ReportsAFolderThatCannotBeCreated) {
  TempDir dir = TempDir::outside_repo();
  // A regular file holds the name, so no folder can be made at or below it.
  dir.write("cache", "a file where the cache folder should be");
  const auto ws = create_workspace(dir / "cache");
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error().message().rfind("creating ", 0), 0u) << ws.error().message();
}

TEST(Workspace, AStepFolderThatIsALinkBecomesARealOneAndTheCacheIsFollowed) {
  TempDir dir = TempDir::outside_repo();
  // The cache folder itself may be a link, to another drive say: it is followed.
  const auto drive = dir.mkdir("other-drive/cache");
  const auto outside = dir.write("outside/SYSTEM.CNF", "outside's own");
  if (!testing::make_folder_link(drive, dir / "cache")) GTEST_SKIP() << testing::NO_LINKS_HERE;
  // The root is named by its real place on the other drive, so finding the new folders here proves
  // that the cache link was followed.
  const auto root = drive / "SLUS_208.27";
  std::filesystem::create_directories(root);
  ASSERT_TRUE(testing::make_folder_link(outside.parent_path(), root / "disc"));

  ::testing::internal::CaptureStderr();
  const auto ws = create_workspace(dir / "cache");
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ws) << ws.error().message();
  // symlink_status does not follow links, so a disc that was still a link would fail here.
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(root / "disc")));
  EXPECT_TRUE(std::filesystem::is_directory(root / "build"));
  // Only the link was removed; the folder it pointed to keeps its file.
  EXPECT_EQ(testing::read_file(outside), "outside's own");
  EXPECT_NE(warned.find("WARN osprey_pipeline::workspace: workspace: removed the link " +
                        platform::path_to_utf8(ws->disc) + ", which stood where osprey keeps its own folder"),
            std::string::npos)
      << warned;
}

}  // namespace
}  // namespace osprey::pipeline
