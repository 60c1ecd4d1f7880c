#pragma once

// The source-tree guard's parts, with the recorded source root and the
// current folder as parameters so that tests can give their own.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "osprey/core/source_guard.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::detail {

/// A path as its root (/, C:\, \\?\C:\, \\?\UNC\server\share\, \\server\share\,
/// \\.\device\; on Windows with \ for each separator) and its names below the
/// root, without empty and "." names.
struct SplitPath {
  std::filesystem::path root;
  std::vector<std::filesystem::path> names;

  /// The root joined with the first `count` names (all of them by default).
  std::filesystem::path join(std::size_t count) const;
  std::filesystem::path join() const { return join(names.size()); }
};

SplitPath split_path(const std::filesystem::path& path);

using CurrentDir = std::function<platform::OsResult<std::filesystem::path>()>;

/// The path made absolute and resolved: the longest existing prefix in its
/// canonical form, the rest re-appended with `..` applied.
std::expected<std::filesystem::path, SourceTreeError> resolve_for_guard(const std::filesystem::path& path,
                                                                        const CurrentDir& current_dir);

/// The guard with a given recorded source root (the folder two levels below
/// the repository root; none skips that check).
std::expected<void, SourceTreeError> check_outside_source_tree(const std::filesystem::path& path,
                                                               const std::optional<std::filesystem::path>& recorded_root,
                                                               const CurrentDir& current_dir);

}  // namespace osprey::detail
