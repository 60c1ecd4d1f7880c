#pragma once

// The POSIX side of the owned folder: every folder below the root is opened
// by itself, relative to the one before, never following a link, so nothing
// can send a later step elsewhere. The file copy shares it.

#include <sys/stat.h>

#include <filesystem>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"
#include "osprey/platform/owned_folder.hpp"
#include "platform/owned_way.hpp"

namespace osprey::platform::posix {

/// How the folders on the way to an entry are taken.
using Way = detail::Way;

/// The folder holding an entry, open as a path descriptor, and the entry's
/// name in it (empty for the root itself).
struct Place {
  OsHandle owned;  ///< the folder's descriptor, unless a cursor holds it
  int folder = -1;
  std::filesystem::path name;
};

/// The place of `path`, its way taken as `way` says. With a cursor, a folder
/// kept there is used again, and the folder opened is kept there.
OsResult<Place> open_place(const OwnedFolder& owner, const std::filesystem::path& path, Way way,
                           FolderCursor* cursor = nullptr);

/// Opens the regular file of `place` (whose path is `path`) for writing:
/// created with `mode` when missing, or, with `exclusive`, only created
/// (AlreadyExists when anything is there). A link or special file there is
/// removed first, with the owner's warning, and never opened. `info`
/// receives the file's metadata, and `created` (when given) whether the file is new.
OsResult<OsHandle> open_for_writing(const OwnedFolder& owner, const Place& place, const std::filesystem::path& path,
                                    mode_t mode, bool exclusive, struct stat& info, bool* created = nullptr);

/// Opens the regular file of `place` for reading; a link or a special file is
/// refused, without waiting on a FIFO.
OsResult<OsHandle> open_for_reading(const Place& place, struct stat& info);

}  // namespace osprey::platform::posix
