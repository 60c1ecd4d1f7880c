#include "platform/win32/entry_type.hpp"

#include <memory>

#include "osprey/platform/windows_entry_type.hpp"
#include "platform/win32/handle.hpp"

namespace osprey::platform::win32 {

static_assert(windows::ATTRIBUTE_DIRECTORY == FILE_ATTRIBUTE_DIRECTORY);
static_assert(windows::ATTRIBUTE_DEVICE == FILE_ATTRIBUTE_DEVICE);
static_assert(windows::ATTRIBUTE_REPARSE_POINT == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(windows::TAG_MOUNT_POINT == IO_REPARSE_TAG_MOUNT_POINT);
static_assert(windows::TAG_SYMLINK == IO_REPARSE_TAG_SYMLINK);

namespace {

/// What the open handle is, from its attributes and reparse tag; `attributes`
/// receives the attributes.
OsResult<EntryType> entry_type_of(HANDLE handle, DWORD& attributes) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
    return std::unexpected(last_os_error());
  }
  attributes = info.FileAttributes;
  return windows::entry_type(info.FileAttributes, info.ReparseTag);
}

OsError not_regular() { return refusal(ERROR_INVALID_PARAMETER, NOT_REGULAR_FILE); }

}  // namespace

EntryType entry_type_at(const std::filesystem::path& path, DWORD attributes) {
  DWORD tag = 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    WIN32_FIND_DATAW data{};
    HANDLE raw = FindFirstFileExW(path.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (raw != INVALID_HANDLE_VALUE) {
      const std::unique_ptr<void, FindCloser> find(raw);
      tag = data.dwReserved0;  // the reparse tag, for a reparse point
    }
  }
  return windows::entry_type(attributes, tag);
}

OsResult<std::optional<FoundEntry>> find_entry(const std::filesystem::path& path) {
  // GetFileAttributesExW reports a link or junction itself, not its target.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    if (is_missing(code)) return std::optional<FoundEntry>{};
    return std::unexpected(os_error_from_code(static_cast<int>(code)));
  }
  const EntryType type = entry_type_at(path, data.dwFileAttributes);
  const std::uint64_t size =
      type == EntryType::File ? (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow : 0;
  return FoundEntry{type, data.dwFileAttributes, size};
}

OsResult<OsHandle> open_regular_not_following(const std::filesystem::path& path, DWORD access, DWORD share,
                                              DWORD disposition) {
  OsHandle handle = own(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) return std::unexpected(last_os_error());
  // A pipe or a device has no attributes to ask for: it is no link either.
  if (GetFileType(raw(handle)) != FILE_TYPE_DISK) return std::unexpected(not_regular());
  DWORD attributes = 0;
  auto type = entry_type_of(raw(handle), attributes);
  if (!type) return std::unexpected(std::move(type.error()));
  if (*type == EntryType::Link) return std::unexpected(refusal(ERROR_CANT_ACCESS_FILE, LINK_NOT_FOLLOWED));
  if (*type != EntryType::File) return std::unexpected(not_regular());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return handle;
  handle.reset();
  handle = own(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::unexpected(last_os_error());
  return handle;
}

}  // namespace osprey::platform::win32
