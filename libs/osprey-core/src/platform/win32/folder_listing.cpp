#include "osprey/platform/folder_listing.hpp"

#include <windows.h>

#include <cwchar>

#include "osprey/platform/windows_entry_type.hpp"
#include "platform/win32/handle.hpp"

namespace osprey::platform {
namespace {

bool is_dot(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

}  // namespace

OsResult<std::vector<FolderEntry>> list_folder(const std::filesystem::path& dir, ListSizes sizes) {
  // The listing carries sizes anyway: `sizes` costs nothing here.
  WIN32_FIND_DATAW data{};
  const std::filesystem::path pattern = dir / L"*";
  HANDLE raw = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
  if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  const std::unique_ptr<void, win32::FindCloser> find(raw);
  std::vector<FolderEntry> entries;
  do {
    if (is_dot(data.cFileName)) continue;
    // For a reparse point, dwReserved0 holds its tag.
    FolderEntry entry{data.cFileName, windows::entry_type(data.dwFileAttributes, data.dwReserved0), 0};
    if (entry.type == EntryType::File && sizes == ListSizes::Yes) {
      entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(raw, &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::unexpected(last_os_error());
  return entries;
}

}  // namespace osprey::platform
