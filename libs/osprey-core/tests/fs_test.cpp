/*
 * Checks the file system helpers against real temporary files: copying, renaming over a target,
 * resolving paths, telling file types, and locking. Failures are checked by kind where callers
 * depend on it, such as not found or a lock held elsewhere. A few facts about the system are
 * checked only for being plausible.
 */
#include "osprey/platform/fs.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/file_lock.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(Fs, CopyFileReplacesTheTarget) {
  TempDir dir;
  const auto from = dir.write("from.txt", "new");
  // The old content is longer than the new, so a copy that overwrote without truncating would
  // leave a tail.
  const auto to = dir.write("to.txt", "old and longer content");
  ASSERT_TRUE(platform::copy_file(from, to));
  EXPECT_EQ(read_file(to), "new");
  EXPECT_EQ(read_file(from), "new");

  const auto fresh = dir / "fresh.bin";
  ASSERT_TRUE(platform::copy_file(from, fresh));
  EXPECT_EQ(read_file(fresh), "new");

  auto missing = platform::copy_file(dir / "missing", dir / "x");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found());
}

TEST(Fs, CopyFileOntoItselfKeepsTheContent) {
  TempDir dir;
  const auto file = dir.write("same.txt", "precious");
  EXPECT_FALSE(platform::copy_file(file, file));
  // The second spelling goes through "." and differs as a path, so comparing the two paths as
  // written isn't enough to notice that they are one file. Opening it for writing first would
  // empty the source.
  EXPECT_FALSE(platform::copy_file(file, dir / "." / "same.txt"));
  EXPECT_EQ(read_file(file), "precious");
}

TEST(Fs, RenameReplaceReplacesTheTarget) {
  TempDir dir;
  const auto from = dir.write("from.json", "{\"a\":1}");
  const auto to = dir.write("to.json", "old");
  ASSERT_TRUE(rename_replace(from, to));
  EXPECT_EQ(read_file(to), "{\"a\":1}");
  EXPECT_FALSE(std::filesystem::exists(from));
  // The source has to exist even when the target does; a missing one is reported as not found.
  EXPECT_TRUE(rename_replace(dir / "gone", to).error().not_found());
}

TEST(Fs, CanonicalResolvesExistingPathsOnly) {
  TempDir dir;
  const auto sub = dir.mkdir("a/b");
  const auto resolved = platform::canonical(dir / "a" / "b" / ".." / "b");
  ASSERT_TRUE(resolved) << resolved.error().text;
  // Resolving either spelling gives one result, and the next line checks that resolving a resolved
  // path changes nothing, so results can be compared with each other.
  EXPECT_EQ(*resolved, platform::canonical(sub).value());
  EXPECT_EQ(platform::canonical(*resolved).value(), *resolved);

  auto missing = platform::canonical(dir / "a" / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found()) << missing.error().text;
  // The empty path is an error and isn't taken as the working folder.
  EXPECT_FALSE(platform::canonical(""));
}

TEST(Fs, FileTypeTellsFilesFromFolders) {
  TempDir dir;
  const auto file = dir.write("f", "x");
  EXPECT_EQ(file_type(file).value(), FileType::File);
  EXPECT_EQ(file_type(dir.path()).value(), FileType::Directory);
  // The resolved form may be spelled differently from the path given, and the other helpers must
  // accept it.
  EXPECT_EQ(file_type(platform::canonical(file).value()).value(), FileType::File);
  EXPECT_TRUE(file_type(dir / "missing").error().not_found());
}

TEST(Fs, SystemFacts) {
  TempDir dir;
  EXPECT_GT(free_space(dir.path()).value(), 0u);
  // Space is not looked up through the nearest existing parent; a missing folder is an error.
  EXPECT_FALSE(free_space(dir / "missing" / "deeper"));

  const auto exe = executable_path();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  EXPECT_EQ(file_type(*exe).value(), FileType::File);

  const auto cwd = current_dir();
  ASSERT_TRUE(cwd);
  EXPECT_TRUE(cwd->is_absolute());

  // The fallback of 0 makes an unknown value fail the check instead of passing unnoticed.
  EXPECT_GE(processor_count().value_or(0), 1u);
  EXPECT_GT(physical_memory().value_or(0), 0u);
}

TEST(FileLockTest, SecondHandleIsRefusedUntilTheFirstCloses) {
  TempDir dir;
  const auto path = dir.write(".lock", "kept");
  {
    auto first = FileLock::open(path);
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_TRUE(first->try_lock());

    // Opening a locked file works; only try_lock is refused. The lock belongs to the handle, so a
    // second handle is refused even within one process.
    auto second = FileLock::open(path);
    ASSERT_TRUE(second);
    auto refused = second->try_lock();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, OsError::Kind::LockViolation) << refused.error().text;

    // Moving the held lock keeps it held.
    FileLock moved = std::move(*first);
    // Had the move released the lock, or had the moved-from object still controlled it, this
    // attempt could succeed.
    EXPECT_FALSE(second->try_lock());
  }
  // Both handles and the moved lock went out of scope with the block, which is what frees the
  // file. There is no explicit unlock.
  auto again = FileLock::open(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->try_lock());
  EXPECT_EQ(read_file(path), "kept");  // opening never truncates

  auto created = FileLock::open(dir / "new.lock");
  ASSERT_TRUE(created);
  EXPECT_TRUE(std::filesystem::exists(dir / "new.lock"));
  // Opening creates a missing lock file, but not the folder it should be in.
  EXPECT_FALSE(FileLock::open(dir / "missing" / ".lock"));
}

}  // namespace
}  // namespace osprey::platform
