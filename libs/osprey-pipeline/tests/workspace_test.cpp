/*
 * Checks the folder layout of a game's workspace and its creation on disk. workspace_paths just
 * computes paths, while create_workspace makes the folders, keeps files already there and reports
 * failure as an error.
 */
#include "osprey/pipeline/workspace.hpp"

#include <gtest/gtest.h>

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
  // Computing the paths must not create anything.
  EXPECT_FALSE(std::filesystem::exists(ws.root));
}

TEST(Workspace, CreatesEveryFolderAndKeepsWhatExists) {
  // A cache inside the source tree is refused, so the temporary folder has to lie outside it.
  TempDir dir = TempDir::outside_repo();
  const auto cache = dir / "deep" / "cache";
  // Existing content has to survive, so creation can't start by emptying the folders.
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
  // This marker makes the temporary folder count as the source tree.
  dir.write(".osprey-root", "");
  const auto cache = dir / "cache";
  const auto ws = create_workspace(cache);
  ASSERT_FALSE(ws);
  EXPECT_NE(ws.error().message().find("inside the osprey source tree"), std::string::npos) << ws.error().message();
  // The refusal must come before the first folder is made.
  EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST(Workspace, ReportsAFolderThatCannotBeCreated) {
  TempDir dir = TempDir::outside_repo();
  // A file in the cache's place makes creating folders below it fail.
  dir.write("cache", "a file where the cache folder should be");
  const auto ws = create_workspace(dir / "cache");
  ASSERT_FALSE(ws);
  EXPECT_EQ(ws.error().message().rfind("creating ", 0), 0u) << ws.error().message();
}

}  // namespace
}  // namespace osprey::pipeline
