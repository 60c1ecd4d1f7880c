#include "osprey/platform/write_file.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/handle.hpp"

namespace osprey::platform {

namespace {

// WriteFile takes a 32-bit count; larger spans take several calls.
constexpr std::size_t MAX_WRITE = std::size_t{1} << 30;

OsError refused(DWORD code, const char* why) {
  OsError error = os_error_from_code(static_cast<int>(code));
  error.text = std::string(why) + " (os error " + std::to_string(code) + ")";
  return error;
}

}  // namespace

OsResult<WriteFile> WriteFile::create(const std::filesystem::path& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link (or junction) itself instead of
  // its target, so that it can be refused; a folder fails to open without
  // FILE_FLAG_BACKUP_SEMANTICS. The file is emptied only after these checks.
  OsHandle handle = win32::own(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return std::unexpected(last_os_error());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(win32::raw(handle), &info)) return std::unexpected(last_os_error());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return std::unexpected(refused(ERROR_CANT_ACCESS_FILE, "the path is a link, which is never written through"));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(win32::raw(handle)) != FILE_TYPE_DISK) {
    return std::unexpected(refused(ERROR_INVALID_PARAMETER, "the path is not a regular file"));
  }
  if (!SetEndOfFile(win32::raw(handle))) return std::unexpected(last_os_error());
  return WriteFile(handle.release());
}

OsResult<void> WriteFile::write_all(std::span<const std::uint8_t> bytes) {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    const auto want = static_cast<DWORD>(std::min(bytes.size(), MAX_WRITE));
    DWORD written = 0;
    if (!::WriteFile(win32::raw(handle_), bytes.data(), want, &written, nullptr)) {
      return std::unexpected(last_os_error());
    }
    bytes = bytes.subspan(written);
  }
  return {};
}

}  // namespace osprey::platform
