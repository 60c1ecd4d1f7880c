#include "osprey/testing/special_files.hpp"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <system_error>

namespace osprey::testing {

// Named pipes live in their own namespace on Windows, never in a folder.
bool make_fifo(const std::filesystem::path&) { return false; }

namespace {

/// The mount-point form of REPARSE_DATA_BUFFER, which the SDK keeps in a driver header.
struct MountPointReparseBuffer {
  DWORD ReparseTag;
  WORD ReparseDataLength;
  WORD Reserved;
  WORD SubstituteNameOffset;
  WORD SubstituteNameLength;
  WORD PrintNameOffset;
  WORD PrintNameLength;
  WCHAR PathBuffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(WCHAR)];
};

/// The target as a plain absolute path, without the \\?\ prefix.
std::wstring plain_absolute(const std::filesystem::path& target) {
  std::error_code ec;
  std::wstring text = std::filesystem::absolute(target, ec).native();
  if (text.starts_with(L"\\\\?\\")) text.erase(0, 4);
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  return text;
}

}  // namespace

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  // A junction: an empty folder made a mount point of the target.
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring print = plain_absolute(target);
  const std::wstring substitute = L"\\??\\" + print;
  const auto substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  const auto print_bytes = static_cast<WORD>(print.size() * sizeof(WCHAR));
  MountPointReparseBuffer buffer{};
  if (substitute_bytes + print_bytes + 2 * sizeof(WCHAR) > sizeof buffer.PathBuffer) {
    RemoveDirectoryW(link.c_str());
    return false;
  }
  buffer.ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  buffer.SubstituteNameLength = substitute_bytes;
  buffer.PrintNameOffset = static_cast<WORD>(substitute_bytes + sizeof(WCHAR));
  buffer.PrintNameLength = print_bytes;
  std::memcpy(buffer.PathBuffer, substitute.c_str(), substitute_bytes + sizeof(WCHAR));
  std::memcpy(reinterpret_cast<char*>(buffer.PathBuffer) + buffer.PrintNameOffset, print.c_str(),
              print_bytes + sizeof(WCHAR));
  // The four name fields, then both names with their terminators.
  buffer.ReparseDataLength = static_cast<WORD>(4 * sizeof(WORD) + buffer.PrintNameOffset + print_bytes + sizeof(WCHAR));
  const DWORD size = offsetof(MountPointReparseBuffer, SubstituteNameOffset) + buffer.ReparseDataLength;

  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool made = false;
  if (handle != INVALID_HANDLE_VALUE) {
    DWORD returned = 0;
    made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &buffer, size, nullptr, 0, &returned, nullptr) != 0;
    CloseHandle(handle);
  }
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

}  // namespace osprey::testing
