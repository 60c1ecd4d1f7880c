#include "osprey/platform/file_copy.hpp"

#include <windows.h>

#include "osprey/platform/fs.hpp"
#include "platform/file_compare.hpp"
#include "platform/win32/entry_type.hpp"
#include "platform/win32/owned_way.hpp"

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
  if (win32::entry_type_at(from, data.dwFileAttributes) != EntryType::Link) return size_of(data);
  auto file = ReadOnlyFile::open(from);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->size();
}

/// Whether `to` is a file of `size` bytes equal to `from`; a link there is no copy.
std::expected<bool, CopyError> equals_target(const std::filesystem::path& from, std::uint64_t size,
                                             const std::filesystem::path& to, CompareBuffer& buffer) {
  auto found = win32::find_entry(to);
  if (!found || !*found || (*found)->type != EntryType::File || (*found)->size != size) return false;
  auto source = ReadOnlyFile::open(from);
  if (!source) return std::unexpected(CopyError{CopyStep::Comparing, std::move(source.error())});
  auto opened = win32::open_for_reading(to);
  if (!opened) return std::unexpected(CopyError{CopyStep::Comparing, std::move(opened.error())});
  ReadOnlyFile target = ReadOnlyFile::adopt(std::move(*opened));
  auto same = detail::same_bytes(*source, target, size, buffer);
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

}  // namespace

OsResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto copied = system_copy(from, to, true);
  if (!copied) return std::unexpected(std::move(copied.error()));
  return {};
}

std::expected<CopyOutcome, CopyError> copy_if_changed(const OwnedFolder& owner, const std::filesystem::path& from,
                                                      const std::filesystem::path& to, CompareBuffer& buffer,
                                                      TargetHint hint, FolderCursor* cursor) {
  auto size = source_size(from);
  if (!size) return std::unexpected(CopyError{CopyStep::ReadingSource, std::move(size.error())});
  auto is_root = win32::take_way(owner, to, win32::Way::Make, cursor);
  if (!is_root) return std::unexpected(CopyError{CopyStep::CreatingFolders, std::move(is_root.error())});
  if (hint == TargetHint::Absent && !*is_root) {
    auto created = system_copy(from, to, false);
    if (!created) return std::unexpected(CopyError{CopyStep::Copying, std::move(created.error())});
    if (*created) return CopyOutcome::Copied;
    // There after all (under another case of its name, say): compared below.
  }
  auto equal = equals_target(from, *size, to, buffer);
  if (!equal) return std::unexpected(std::move(equal.error()));
  if (*equal) return CopyOutcome::Unchanged;
  // CopyFileExW would write through a link at the target: it goes first.
  if (auto ready = win32::prepare_for_writing(owner, to, *is_root); !ready) {
    return std::unexpected(CopyError{CopyStep::Copying, std::move(ready.error())});
  }
  auto copied = system_copy(from, to, true);
  if (!copied) return std::unexpected(CopyError{CopyStep::Copying, std::move(copied.error())});
  return CopyOutcome::Copied;
}

}  // namespace osprey::platform
