#pragma once

// A folder that this program owns, such as a game's workspace. Its root is
// taken as any path is, links followed (the cache folder may be a link to
// another drive). Below the root nothing is followed: every folder on the way
// and the last name are taken as they are. A symbolic link, a junction, a
// FIFO, a socket or a device found where this program keeps its own folder or
// file is someone else's entry in its place: the writers remove it (the entry
// itself, never what a link points to), warn naming it, and make a real one;
// the readers take it for nothing of theirs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "osprey/platform/entry_status.hpp"
#include "osprey/platform/file.hpp"
#include "osprey/platform/folder_listing.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::platform {

/// What this program keeps at a place: named in the warning about an entry removed from it.
enum class OwnedKind { File, Folder };

/// The folder of the last entry reached through it, kept open for the next
/// entry in the same folder, so that a run of files in one folder takes its
/// way once. A folder is kept only once it was found a real one. One per
/// thread; it holds nothing else.
class FolderCursor {
 public:
  /// The folder kept for `folder`, or none (an invalid handle).
  const OsHandle* find(const std::filesystem::path& folder) const {
    return handle_.valid() && folder.native() == folder_.native() ? &handle_ : nullptr;
  }
  /// Keeps `handle`, the open `folder`, in place of the one kept before.
  const OsHandle& keep(std::filesystem::path folder, OsHandle handle) {
    folder_ = std::move(folder);
    handle_ = std::move(handle);
    return handle_;
  }

 private:
  std::filesystem::path folder_;
  OsHandle handle_;
};

/// Every path that the methods take is the root joined with names below it
/// (as `root / "disc" / name` builds it); any other path is refused. Those
/// that take a cursor use the folder it keeps and keep the one they took.
class OwnedFolder {
 public:
  /// Warnings about removed entries go to `log_target`, their text beginning
  /// with `label` and ": " (a step id, say).
  OwnedFolder(std::filesystem::path root, std::string log_target, std::string label);

  const std::filesystem::path& root() const { return root_; }

  /// Makes `folder` and every folder on the way a real folder: missing ones
  /// are created (the root too, links followed there), and a link or special
  /// file in the place of one is replaced. A regular file there fails.
  OsResult<void> make_folders(const std::filesystem::path& folder, FolderCursor* cursor = nullptr) const;

  /// The entry at `path` itself; none when it is missing or a folder on the
  /// way is no real folder (then nothing of this program's is there).
  OsResult<std::optional<EntryStatus>> status(const std::filesystem::path& path, FolderCursor* cursor = nullptr) const;

  /// Opens a regular file for reading. A link at the path or on the way is
  /// refused (or reported missing), and so is a special file, without waiting on it.
  OsResult<ReadOnlyFile> open_file(const std::filesystem::path& path) const;

  /// Creates or empties a regular file for writing, as WriteFile::create does.
  /// The folders on the way must exist (a missing one fails with NotFound),
  /// but a link or special file in the place of one, or at the path, is
  /// replaced. A folder at the path fails.
  OsResult<WriteFile> create_file(const std::filesystem::path& path, FolderCursor* cursor = nullptr) const;

  /// Renames the file `from` to `to` in place of the file there (both below
  /// the root), replacing a link or special file at `to` or on its way.
  OsResult<void> rename_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             FolderCursor* cursor = nullptr) const;

  /// Removes a file, a link or a special file (never a folder). One that is
  /// missing, or behind a folder on the way that is no real folder, is success.
  OsResult<void> remove_file(const std::filesystem::path& path) const;

  /// Removes the entry at `path`; a real folder with everything in it, a
  /// link inside being removed itself, never followed. Missing is success.
  OsResult<void> remove_tree(const std::filesystem::path& path) const;

  /// The entries of a real folder, as platform::list_folder gives them; a
  /// folder that is a link, or behind one, fails with NotFound.
  OsResult<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder,
                                                 ListSizes sizes = ListSizes::No) const;

  /// Readies `path` for a file that another program writes there: the
  /// folders on the way as for create_file, and a link or special file at
  /// the path removed. A file or folder there is left as it is.
  OsResult<void> clear_for_writer(const std::filesystem::path& path) const;

  /// The names below the root that make up `path`; none when it does not lie
  /// below the root or holds a ".." (a "." or an empty name is skipped).
  std::optional<std::vector<std::filesystem::path>> names_below(const std::filesystem::path& path) const;

  /// The warning about an entry of `type` that was removed from `path`,
  /// where this program keeps its own `kind`.
  void report_removed(const std::filesystem::path& path, EntryType type, OwnedKind kind) const;

 private:
  std::filesystem::path root_;
  std::string log_target_;
  std::string label_;
};

/// The refusal of a path that does not lie below an owned folder's root.
OsError outside_owned_folder(const std::filesystem::path& path);

}  // namespace osprey::platform
