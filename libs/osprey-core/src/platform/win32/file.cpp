/*
 * Opens files for reading and moves through them by offset, turning failed Windows calls into
 * OsError values. The opening functions pass a raw handle to ReadOnlyFile, whose seek, read and
 * size then work on it. Reads start at the handle's current position, which seek sets and each
 * read advances.
 */
#include "osprey/platform/file.hpp"

#include <windows.h>

#include <limits>
#include <utility>

#include "platform/win32/handle.hpp"

namespace osprey::platform {

namespace {

// ReadFile takes a 32-bit count; larger buffers take several calls.
constexpr std::size_t MAX_READ = std::size_t{1} << 30;

}  // namespace

OsResult<ReadOnlyFile> ReadOnlyFile::open(const std::filesystem::path& path) {
  // Full sharing lets others write, rename or delete the file while it is open here.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error());
  return ReadOnlyFile(reinterpret_cast<std::intptr_t>(handle));
}

OsResult<ReadOnlyFile> ReadOnlyFile::open_regular(const std::filesystem::path& path) {
  // A folder fails to open without FILE_FLAG_BACKUP_SEMANTICS, as access
  // denied: it is refused like the rest. A pipe, the console or another
  // device opens, and is refused by its type.
  auto file = open(path);
  if (!file) {
    // The error of the failed open is already stored in file, so this query cannot overwrite it.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (file.error().kind == OsError::Kind::AccessDenied && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return std::unexpected(refusal(ERROR_INVALID_PARAMETER, NOT_REGULAR_FILE));
    }
    return file;
  }
  if (GetFileType(win32::raw(file->handle_)) != FILE_TYPE_DISK) {
    return std::unexpected(refusal(ERROR_INVALID_PARAMETER, NOT_REGULAR_FILE));
  }
  return file;
}

OsResult<void> ReadOnlyFile::seek(std::uint64_t offset) {
  // SetFilePointerEx takes a signed distance: an offset of 2^63 or more would turn negative in the
  // cast below.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
    return std::unexpected(os_error_from_code(ERROR_NEGATIVE_SEEK));
  }
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!::SetFilePointerEx(win32::raw(handle_), distance, nullptr, FILE_BEGIN)) {
    return std::unexpected(last_os_error());
  }
  return {};
}

OsResult<std::size_t> ReadOnlyFile::read(std::span<std::uint8_t> buffer) {
  // A 3 GiB buffer gets at most 1 GiB per call, so a caller that wants it full must loop.
  const std::size_t want = buffer.size() < MAX_READ ? buffer.size() : MAX_READ;
  DWORD got = 0;
  if (!::ReadFile(win32::raw(handle_), buffer.data(), static_cast<DWORD>(want), &got, nullptr)) {
    return std::unexpected(last_os_error());
  }
  // Zero bytes for a buffer that is not empty means the end of the file.
  return static_cast<std::size_t>(got);
}

OsResult<std::uint64_t> ReadOnlyFile::size() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(win32::raw(handle_), &size)) return std::unexpected(last_os_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

OsError too_large_refusal(std::string_view why) { return refusal(ERROR_FILE_TOO_LARGE, why); }

}  // namespace osprey::platform
