/*
 * Answers questions about paths and carries out small changes such as renaming and removing. Where
 * a link's target matters, canonical, file_type and same_file go through open_for_metadata and ask
 * the open handle, not the name. Calls that return text of unknown length start with MAX_PATH
 * characters and retry with a larger buffer until the result fits.
 */
#include "osprey/platform/fs.hpp"

#include <windows.h>

#include <string>

#include "platform/win32/handle.hpp"

namespace osprey::platform {
namespace {

// Opens a file or folder for reading its metadata only, links followed.
OsResult<OsHandle> open_for_metadata(const std::filesystem::path& path) {
  if (path.empty()) return std::unexpected(os_error_from_code(ERROR_PATH_NOT_FOUND));
  // Access 0 is enough for metadata and works where reading the contents is refused.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
  OsHandle handle = win32::own(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return std::unexpected(last_os_error());
  return handle;
}

}  // namespace

OsResult<std::filesystem::path> canonical(const std::filesystem::path& path) {
  auto handle = open_for_metadata(path);
  if (!handle) return std::unexpected(handle.error());
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetFinalPathNameByHandleW(win32::raw(*handle), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::unexpected(last_os_error());
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(std::move(buffer));
    }
    // The extra element leaves room for the terminator whether or not the reported length counts
    // it.
    buffer.resize(length + 1);
  }
}

OsResult<FileType> file_type(const std::filesystem::path& path) {
  auto handle = open_for_metadata(path);
  if (!handle) return std::unexpected(handle.error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(win32::raw(*handle), &info)) return std::unexpected(last_os_error());
  // The handle leads to the target, so a link to a folder is a Directory here, while entry_status
  // calls it a Link.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::Directory;
  if (GetFileType(win32::raw(*handle)) != FILE_TYPE_DISK) return FileType::Other;
  return FileType::File;
}

OsResult<std::filesystem::path> current_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::unexpected(last_os_error());
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(std::move(buffer));
    }
    buffer.resize(length);  // the size needed, terminator included
  }
}

OsResult<std::uint64_t> free_space(const std::filesystem::path& path) {
  ULARGE_INTEGER available{};
  // The first figure is what the calling user may still use, which a quota can make smaller than
  // the volume's free space.
  if (!GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(available.QuadPart);
}

OsResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return std::unexpected(last_os_error());
  return {};
}

OsResult<void> remove_file(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) {
    const DWORD code = GetLastError();
    // A file that is already gone counts as removed, so the call can be repeated.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) return std::unexpected(os_error_from_code(static_cast<int>(code)));
  }
  return {};
}

OsResult<bool> same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  BY_HANDLE_FILE_INFORMATION info[2]{};
  const std::filesystem::path* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    auto handle = open_for_metadata(*paths[i]);
    if (!handle) return std::unexpected(handle.error());
    if (!GetFileInformationByHandle(win32::raw(*handle), &info[i])) return std::unexpected(last_os_error());
  }
  // The volume serial and file index together identify a file, so two hard links to it compare
  // equal though their paths differ.
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// Gives a key for comparing names: "src/Main.cpp" and "SRC\main.cpp" both become "SRC\MAIN.CPP".
// Parts such as ".." are not resolved. If the case mapping fails, the key keeps its case but still
// has its slashes unified.
std::filesystem::path::string_type name_key(const std::filesystem::path& path) {
  std::wstring text = path.native();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (text.empty()) return text;
  // The invariant upper case is the case that NTFS and FAT names ignore.
  std::wstring upper(text.size(), L'\0');
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                                   upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return text;
  upper.resize(static_cast<std::size_t>(length));
  return upper;
}

std::optional<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(std::move(buffer));
    }
    // A full buffer is the sole sign of truncation and the needed size is not reported, so the
    // size doubles: 260, 520, 1040.
    buffer.resize(buffer.size() * 2);  // truncated
  }
}

}  // namespace osprey::platform
