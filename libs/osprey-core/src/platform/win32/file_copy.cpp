#include "osprey/platform/file_copy.hpp"

#include <windows.h>

#include <system_error>

#include "osprey/platform/fs.hpp"
#include "platform/file_compare.hpp"

namespace osprey::platform {
namespace {

std::uint64_t size_of(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

/// The source's size, a link followed (the attributes give the link's own).
OsResult<std::uint64_t> source_size(const std::filesystem::path& from) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &data)) return std::unexpected(last_os_error());
  // Opening a folder as a file is refused with this error as well.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::unexpected(os_error_from_code(ERROR_ACCESS_DENIED));
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return size_of(data);
  auto file = ReadOnlyFile::open(from);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->size();
}

/// Whether `to` is a file of `size` bytes equal to `from`.
std::expected<bool, CopyError> equals_target(const std::filesystem::path& from, std::uint64_t size,
                                             const std::filesystem::path& to, CompareBuffer& buffer) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &data)) return false;  // missing: copied over
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
  if (size_of(data) != size) return false;
  auto source = ReadOnlyFile::open(from);
  if (!source) return std::unexpected(CopyError{CopyStep::Comparing, std::move(source.error())});
  auto target = ReadOnlyFile::open(to);
  if (!target) return std::unexpected(CopyError{CopyStep::Comparing, std::move(target.error())});
  auto same = detail::same_bytes(*source, *target, size, buffer);
  if (!same) return std::unexpected(CopyError{CopyStep::Comparing, std::move(same.error())});
  return *same;
}

/// Copies with the system's copy; with `replace` false, an existing target
/// is left alone and reported as such (false).
OsResult<bool> system_copy(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  if (CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, replace ? 0 : COPY_FILE_FAIL_IF_EXISTS)) {
    return true;
  }
  const DWORD code = GetLastError();
  if (!replace && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)) return false;
  return std::unexpected(os_error_from_code(static_cast<int>(code)));
}

/// The system's copy, creating the target's folders when it fails for want of them.
std::expected<bool, CopyError> copy_making_folders(const std::filesystem::path& from, const std::filesystem::path& to,
                                                   bool replace) {
  auto copied = system_copy(from, to, replace);
  if (!copied && copied.error().code == ERROR_PATH_NOT_FOUND) {
    std::error_code ec;
    std::filesystem::create_directories(to.parent_path(), ec);
    if (ec) return std::unexpected(CopyError{CopyStep::CreatingFolders, os_error_of(ec)});
    copied = system_copy(from, to, replace);
  }
  if (!copied) return std::unexpected(CopyError{CopyStep::Copying, std::move(copied.error())});
  return *copied;
}

}  // namespace

OsResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto copied = system_copy(from, to, true);
  if (!copied) return std::unexpected(std::move(copied.error()));
  return {};
}

std::expected<CopyOutcome, CopyError> copy_if_changed(const std::filesystem::path& from,
                                                      const std::filesystem::path& to, CompareBuffer& buffer,
                                                      TargetHint hint) {
  auto size = source_size(from);
  if (!size) return std::unexpected(CopyError{CopyStep::ReadingSource, std::move(size.error())});
  if (hint == TargetHint::Absent) {
    auto created = copy_making_folders(from, to, false);
    if (!created) return std::unexpected(std::move(created.error()));
    if (*created) return CopyOutcome::Copied;
    // There after all (under another case of its name, say): compared below.
  }
  auto equal = equals_target(from, *size, to, buffer);
  if (!equal) return std::unexpected(std::move(equal.error()));
  if (*equal) return CopyOutcome::Unchanged;
  auto copied = copy_making_folders(from, to, true);
  if (!copied) return std::unexpected(std::move(copied.error()));
  return CopyOutcome::Copied;
}

}  // namespace osprey::platform
