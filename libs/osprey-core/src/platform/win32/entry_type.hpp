#pragma once

// What an entry is on Windows, by the one rule of windows_entry_type.hpp:
// looked up at a path or on an open handle.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "osprey/platform/entry_status.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"

namespace osprey::platform::win32 {

/// The entry at a path itself, not followed.
struct FoundEntry {
  EntryType type;
  DWORD attributes;
  std::uint64_t size;  ///< bytes of a regular file, else 0
};

/// Whether a system error code says that nothing is at a path (nor its folder).
inline bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

/// The entry at `path`; none when nothing is there (nor its folder).
OsResult<std::optional<FoundEntry>> find_entry(const std::filesystem::path& path);

/// What the entry at `path` with these attributes is: a reparse point's tag
/// is looked up (FindFirstFileW reports it).
EntryType entry_type_at(const std::filesystem::path& path, DWORD attributes);

/// Opens the regular file at `path` itself (FILE_FLAG_OPEN_REPARSE_POINT),
/// refusing a link with LINK_NOT_FOLLOWED and anything else that is no
/// regular file (a pipe, a device) with NOT_REGULAR_FILE. A reparse point of
/// another tag (a cloud or deduplicated file) is opened again as usual, so
/// that its file system filter serves its content.
OsResult<OsHandle> open_regular_not_following(const std::filesystem::path& path, DWORD access, DWORD share,
                                              DWORD disposition);

}  // namespace osprey::platform::win32
