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

/// The entry at `path`; none when nothing is there (nor its folder).
OsResult<std::optional<FoundEntry>> find_entry(const std::filesystem::path& path);

/// What the entry at `path` with these attributes is: a reparse point's tag
/// is looked up (FindFirstFileW reports it).
EntryType entry_type_at(const std::filesystem::path& path, DWORD attributes);

/// What the open handle is, from its attributes and reparse tag; `attributes`
/// receives the attributes when given.
OsResult<EntryType> entry_type_of(HANDLE handle, DWORD* attributes = nullptr);

/// Opens `path` itself (FILE_FLAG_OPEN_REPARSE_POINT), refusing a link with
/// LINK_NOT_FOLLOWED. A reparse point of another tag (a cloud or
/// deduplicated file) is opened again as usual, so that its file system
/// filter serves its content. `type` receives what was opened.
OsResult<OsHandle> open_not_following(const std::filesystem::path& path, DWORD access, DWORD share,
                                      DWORD disposition, DWORD flags, EntryType& type);

}  // namespace osprey::platform::win32
