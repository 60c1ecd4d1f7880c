#pragma once

// The Windows side of the owned folder: each folder on the way is looked at
// by itself, and taken only when it is a real folder, before the entry is
// opened by its path without following a link there. The file copy shares it.

#include <filesystem>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"
#include "osprey/platform/owned_folder.hpp"
#include "platform/owned_way.hpp"

namespace osprey::platform::win32 {

/// How the folders on the way to an entry are taken.
using Way = detail::Way;

/// Takes the folders on the way to `path` as `way` says; true when `path`
/// is the root itself. With a cursor, a folder kept there is not looked at
/// again, and the folder taken is kept there.
OsResult<bool> take_way(const OwnedFolder& owner, const std::filesystem::path& path, Way way,
                        FolderCursor* cursor = nullptr);

/// Readies the last name of a path whose way was taken for a file written
/// there: a link or special file there is removed, with the owner's warning.
OsResult<void> prepare_for_writing(const OwnedFolder& owner, const std::filesystem::path& path, bool is_root);

/// Opens the regular file at `path` for reading, a link there refused.
OsResult<OsHandle> open_for_reading(const std::filesystem::path& path);

}  // namespace osprey::platform::win32
