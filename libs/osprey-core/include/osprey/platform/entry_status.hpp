#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "osprey/platform/os_error.hpp"

namespace osprey::platform {

/// What a folder entry itself is; a link is never followed.
enum class EntryType { File, Directory, Link, Other };

struct EntryStatus {
  EntryType type = EntryType::Other;
  std::uint64_t size = 0;  ///< bytes of a regular file, 0 for anything else
};

/// The status of the entry at `path` without following a link there; none
/// when nothing is there (a missing parent folder counts as nothing).
OsResult<std::optional<EntryStatus>> entry_status(const std::filesystem::path& path);

}  // namespace osprey::platform
