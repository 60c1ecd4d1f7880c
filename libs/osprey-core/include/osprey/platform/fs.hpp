#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "osprey/platform/os_error.hpp"

namespace osprey::platform {

/// What a path names, links followed.
enum class FileType { File, Directory, Other };

/// The canonical form of an existing path, links followed. On Windows this
/// is the extended-length form with the \\?\ prefix, which the mingw
/// std::filesystem does not count as is_absolute(); joining names to it works.
OsResult<std::filesystem::path> canonical(const std::filesystem::path& path);
/// What an existing path names, links followed (works with the \\?\ form).
OsResult<FileType> file_type(const std::filesystem::path& path);
/// Whether the path names a file (a folder), links followed; a path whose
/// metadata cannot be read names neither.
inline bool is_file(const std::filesystem::path& path) {
  auto type = file_type(path);
  return type && *type == FileType::File;
}
inline bool is_folder(const std::filesystem::path& path) {
  auto type = file_type(path);
  return type && *type == FileType::Directory;
}
/// The current working folder.
OsResult<std::filesystem::path> current_dir();
/// Copies a file, replacing the target (CopyFileExW on Windows).
OsResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
/// Bytes free for the calling user on the volume holding `path`.
OsResult<std::uint64_t> free_space(const std::filesystem::path& path);
/// Renames `from` to `to`, replacing `to` when it exists (MoveFileExW on Windows).
OsResult<void> rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);
/// Removes a file (never a folder); one that does not exist is success.
OsResult<void> remove_file(const std::filesystem::path& path);
/// Whether two existing paths name the same file, links followed.
OsResult<bool> same_file(const std::filesystem::path& a, const std::filesystem::path& b);
/// The text under which the file system's name lookup takes a path: the path
/// itself on POSIX; upper-cased on Windows, whose file systems ignore case, so
/// two paths with the same key can name the same file.
std::filesystem::path::string_type name_key(const std::filesystem::path& path);
/// The running executable's path, when the system can tell.
std::optional<std::filesystem::path> executable_path();

}  // namespace osprey::platform
