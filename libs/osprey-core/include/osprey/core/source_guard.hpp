#pragma once

#include <filesystem>
#include <variant>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey {

/// Why a folder may not hold game-derived data.
struct SourceTreeError {
  struct InsideRepo {
    std::filesystem::path path;  ///< as the caller passed it
    std::filesystem::path root;  ///< the source-tree root, canonical
  };
  struct Io {
    std::filesystem::path path;
    platform::OsError source;
  };
  std::variant<InsideRepo, Io> detail;

  /// The variant's message.
  std::string message() const;
  /// The general error: the message, with the OS error as cause for Io.
  Error to_error() const;
};

/// Whether the path is absolute: on Windows C:\x and C:/x, \\server\share\x
/// and //server/share/x, \\?\ and \\.\ forms (std::filesystem misses the
/// last three under mingw); on POSIX a leading /. Every check of an absolute
/// path uses this one.
bool is_absolute_path(const std::filesystem::path& path);

/// Refuses a path that lies inside an osprey source tree (a folder holding
/// the marker file .osprey-root, or the tree this program was built from).
std::expected<void, SourceTreeError> ensure_outside_source_tree(const std::filesystem::path& path);

}  // namespace osprey
