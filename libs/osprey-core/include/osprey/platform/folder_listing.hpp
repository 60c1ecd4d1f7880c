#pragma once

// One folder's entries as the system lists them, for walks over large trees.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "osprey/platform/entry_status.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::platform {

struct FolderEntry {
  std::filesystem::path name;  ///< the entry's own name, no folder
  EntryType type = EntryType::Other;  ///< the entry itself; a link is never followed
  std::uint64_t size = 0;  ///< bytes of a regular file when sizes were asked for, else 0
};

/// Whether list_folder reports file sizes, which on POSIX costs a query per entry.
enum class ListSizes { No, Yes };

/// The entries of `dir` (not of its subfolders, without "." and ".."), in the
/// order the system lists them. Types come from the listing itself where the
/// system gives them (no query per entry); sizes only when asked for.
OsResult<std::vector<FolderEntry>> list_folder(const std::filesystem::path& dir, ListSizes sizes = ListSizes::No);

}  // namespace osprey::platform
