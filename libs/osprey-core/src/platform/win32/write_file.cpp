#include "osprey/platform/write_file.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/win32/entry_type.hpp"
#include "platform/win32/handle.hpp"

namespace osprey::platform {

namespace {

// WriteFile takes a 32-bit count; larger spans take several calls.
constexpr std::size_t MAX_WRITE = std::size_t{1} << 30;

// Readers may look at a file while it is written, and it may be deleted.
constexpr DWORD SHARE_WITH_READERS = FILE_SHARE_READ | FILE_SHARE_DELETE;

OsHandle open_for_writing(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  return win32::own(CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags,
                                nullptr));
}

/// Opens a regular file for writing, created when missing. A link (or
/// junction) is opened itself, not its target, and refused; a folder fails to
/// open without FILE_FLAG_BACKUP_SEMANTICS; a pipe or a device opens and is
/// refused by its type (a pipe's open does not wait: it fails when the pipe
/// is busy).
OsResult<OsHandle> open_regular(const std::filesystem::path& path, DWORD access, DWORD share) {
  return win32::open_regular_not_following(path, access, share, OPEN_ALWAYS);
}

}  // namespace

OsResult<WriteFile> WriteFile::create(const std::filesystem::path& path) {
  // The file is emptied only after the checks.
  auto handle = open_regular(path, GENERIC_WRITE, SHARE_WITH_READERS);
  if (!handle) return std::unexpected(std::move(handle.error()));
  if (!SetEndOfFile(win32::raw(*handle))) return std::unexpected(last_os_error());
  return WriteFile(handle->release());
}

OsResult<WriteFile> WriteFile::append(const std::filesystem::path& path) {
  // With FILE_APPEND_DATA alone every write goes to the end of the file, so
  // other appenders may hold it too: each write lands whole at the end.
  auto handle = open_regular(path, FILE_APPEND_DATA, SHARE_WITH_READERS | FILE_SHARE_WRITE);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return WriteFile(handle->release());
}

OsResult<WriteFile> WriteFile::create_new(const std::filesystem::path& path) {
  // CREATE_NEW fails on anything at the path, a link too.
  OsHandle handle = open_for_writing(path, GENERIC_WRITE, SHARE_WITH_READERS, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
  if (!handle.valid()) return std::unexpected(last_os_error());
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

OsResult<void> WriteFile::sync() {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(ERROR_INVALID_HANDLE));
  if (!FlushFileBuffers(win32::raw(handle_))) return std::unexpected(last_os_error());
  return {};
}

OsResult<void> WriteFile::finish() {
  if (!handle_.valid()) return std::unexpected(os_error_from_code(ERROR_INVALID_HANDLE));
  if (!CloseHandle(reinterpret_cast<HANDLE>(handle_.release()))) return std::unexpected(last_os_error());
  return {};
}

}  // namespace osprey::platform
