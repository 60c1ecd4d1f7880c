/*
 * Checks the lock on a workspace root, taken through the file .lock inside it: acquire returns
 * either a lock, held until that object is destroyed, or an error. The tests cover a second
 * holder, a missing root and a link standing where the lock file belongs.
 */
#include "osprey/pipeline/workspace_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "osprey/platform/env.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using osprey::testing::TempDir;

TEST(WorkspaceLock, SecondHolderIsRefusedAtOnceUntilTheFirstLetsGo) {
  const TempDir dir;
  dir.write(".lock", "kept");
  auto acquired = WorkspaceLock::acquire(dir.path());
  ASSERT_TRUE(acquired) << acquired.error().message();
  // The optional lets the test end the lock midway with reset. The second acquire therefore also
  // shows that moving a lock does not let go of it.
  std::optional<WorkspaceLock> first(std::move(*acquired));
  auto second = WorkspaceLock::acquire(dir.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), LOCK_HELD_MESSAGE);
  // A held lock is reported by its fixed message alone, with no underlying cause attached.
  EXPECT_TRUE(second.error().causes().empty());

  first.reset();
  EXPECT_TRUE(WorkspaceLock::acquire(dir.path()));
  EXPECT_EQ(osprey::testing::read_file(dir / ".lock"), "kept");  // never truncated, left in place
}

TEST(WorkspaceLock, MissingRootFailsWithTheLockFileNamed) {
  const TempDir dir;
  auto lock = WorkspaceLock::acquire(dir / "missing");
  ASSERT_FALSE(lock);
  // acquire does not create the root, so opening the file inside it fails.
  EXPECT_EQ(lock.error().message(), "opening " + platform::path_to_utf8(dir / "missing" / ".lock"));
}

TEST(WorkspaceLock, ALinkInTheLocksPlaceIsReplacedNeverLocked) {
  const TempDir dir;
  const auto outside = dir.write("outside.txt", "outside's own");
  if (!osprey::testing::make_file_link(outside, dir / ".lock")) GTEST_SKIP() << osprey::testing::NO_LINKS_HERE;
  ::testing::internal::CaptureStderr();
  auto lock = WorkspaceLock::acquire(dir.path());
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / ".lock")));
  EXPECT_NE(warned.find("WARN osprey_pipeline::prepare: prepare: removed the link " +
                        platform::path_to_utf8(dir / ".lock")),
            std::string::npos)
      << warned;
  EXPECT_EQ(osprey::testing::read_file(outside), "outside's own");
}

}  // namespace
}  // namespace osprey::pipeline
