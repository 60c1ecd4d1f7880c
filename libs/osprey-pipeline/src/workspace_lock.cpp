#include "osprey/pipeline/workspace_lock.hpp"

#include <fmt/format.h>

#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {

namespace {

/// The step whose warnings name a link removed from the lock's place.
constexpr std::string_view PREPARE_LABEL = "prepare";

}  // namespace

Result<WorkspaceLock> WorkspaceLock::acquire(const std::filesystem::path& root) {
  const std::filesystem::path path = root / LOCK_FILE;
  const std::string context = fmt::format("opening {}", platform::path_to_utf8(path));
  // A link in the lock's place would lock another file, wherever it leads.
  if (auto cleared = workspace_owner(root, PREPARE_LABEL).clear_for_writer(path); !cleared) {
    return fail(cleared.error().to_error().context(context));
  }
  auto file = platform::FileLock::open(path);
  if (!file) return fail(file.error().to_error().context(context));
  if (auto locked = file->try_lock(); !locked) {
    if (locked.error().kind == platform::OsError::Kind::LockViolation) return fail(Error(std::string(LOCK_HELD_MESSAGE)));
    return fail(locked.error().to_error().context(fmt::format("locking {}", platform::path_to_utf8(path))));
  }
  return WorkspaceLock(std::move(*file));
}

}  // namespace osprey::pipeline
