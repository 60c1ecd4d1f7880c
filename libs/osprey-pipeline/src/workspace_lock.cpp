/*
 * Claims a workspace by locking a file in its root, and hands the lock to the caller as an object.
 */
#include "osprey/pipeline/workspace_lock.hpp"

#include <fmt/format.h>

#include "osprey/platform/env.hpp"

namespace osprey::pipeline {

Result<WorkspaceLock> WorkspaceLock::acquire(const std::filesystem::path& root) {
  const std::filesystem::path path = root / LOCK_FILE;
  auto file = platform::FileLock::open(path);
  if (!file) return fail(file.error().to_error().context(fmt::format("opening {}", platform::path_to_utf8(path))));
  if (auto locked = file->try_lock(); !locked) {
    // Only this kind means that the lock is already held; other failures keep their system error
    // and the path.
    if (locked.error().kind == platform::OsError::Kind::LockViolation) return fail(Error(std::string(LOCK_HELD_MESSAGE)));
    return fail(locked.error().to_error().context(fmt::format("locking {}", platform::path_to_utf8(path))));
  }
  // The open file moves into the result, which owns it from here on.
  return WorkspaceLock(std::move(*file));
}

}  // namespace osprey::pipeline
