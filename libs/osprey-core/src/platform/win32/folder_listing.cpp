/*
 * Lists the direct entries of a folder with their types and, on request, the sizes of files. The
 * search handle is owned from the moment it is known to be valid, so each return closes it.
 * Entries come in the order the file system gives them, unsorted.
 */
#include "osprey/platform/folder_listing.hpp"

#include <windows.h>

#include <cwchar>

namespace osprey::platform {
namespace {

struct FindCloser {
  // A search handle must be closed with FindClose, not CloseHandle.
  void operator()(HANDLE find) const { FindClose(find); }
};

EntryType type_of(DWORD attributes) {
  // Symbolic links and junctions alike are reparse points.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryType::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryType::Directory;
  return EntryType::File;
}

bool is_dot(const wchar_t* name) { return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0; }

}  // namespace

OsResult<std::vector<FolderEntry>> list_folder(const std::filesystem::path& dir, ListSizes sizes) {
  // The listing carries sizes anyway: `sizes` costs nothing here.
  WIN32_FIND_DATAW data{};
  // An empty dir gives the pattern "*", which lists the current folder.
  const std::filesystem::path pattern = dir / L"*";
  HANDLE raw = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
  if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  const std::unique_ptr<void, FindCloser> find(raw);
  std::vector<FolderEntry> entries;
  do {
    // In a do-while loop this still runs FindNextFileW, so the search moves on.
    if (is_dot(data.cFileName)) continue;
    FolderEntry entry{data.cFileName, type_of(data.dwFileAttributes), 0};
    if (entry.type == EntryType::File && sizes == ListSizes::Yes) {
      entry.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(raw, &data));
  // The loop also ends when a read fails midway; the partial list is then dropped.
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::unexpected(last_os_error());
  return entries;
}

}  // namespace osprey::platform
