/*
 * Checks that a workspace root has one lock holder at a time and that a failed acquire explains
 * itself. Holding the returned object holds the lock, and destroying it lets the next caller in.
 */
#include "osprey/pipeline/workspace_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using osprey::testing::TempDir;

TEST(WorkspaceLock, SecondHolderIsRefusedAtOnceUntilTheFirstLetsGo) {
  const TempDir dir;
  dir.write(".lock", "kept");
  auto acquired = WorkspaceLock::acquire(dir.path());
  ASSERT_TRUE(acquired) << acquired.error().message();
  // The optional lets reset() end the holder in mid-test; the moved-from object must not keep the
  // lock.
  std::optional<WorkspaceLock> first(std::move(*acquired));
  auto second = WorkspaceLock::acquire(dir.path());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), LOCK_HELD_MESSAGE);
  EXPECT_TRUE(second.error().causes().empty());

  first.reset();
  // This temporary holder is gone by the end of the statement, before the file is read.
  EXPECT_TRUE(WorkspaceLock::acquire(dir.path()));
  EXPECT_EQ(osprey::testing::read_file(dir / ".lock"), "kept");  // never truncated, left in place
}

TEST(WorkspaceLock, MissingRootFailsWithTheLockFileNamed) {
  const TempDir dir;
  auto lock = WorkspaceLock::acquire(dir / "missing");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message(), "opening " + platform::path_to_utf8(dir / "missing" / ".lock"));
}

}  // namespace
}  // namespace osprey::pipeline
