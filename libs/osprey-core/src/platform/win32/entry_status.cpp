/*
 * Tells what kind of entry a path names without following links: one attribute query gives both
 * type and size, a missing path is an empty answer rather than an error, and folders and links
 * report size 0.
 */
#include "osprey/platform/entry_status.hpp"

#include <windows.h>

namespace osprey::platform {

OsResult<std::optional<EntryStatus>> entry_status(const std::filesystem::path& path) {
  // GetFileAttributesExW reports a link or junction itself, not its target.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<EntryStatus>{};
    return std::unexpected(os_error_from_code(static_cast<int>(code)));
  }
  // Tested before the folder bit, since a junction carries both.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryStatus{EntryType::Link, 0};
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryStatus{EntryType::Directory, 0};
  const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return EntryStatus{EntryType::File, size};
}

}  // namespace osprey::platform
