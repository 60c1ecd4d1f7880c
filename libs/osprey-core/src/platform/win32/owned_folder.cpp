#include "osprey/platform/owned_folder.hpp"

#include <windows.h>

#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "osprey/platform/env.hpp"
#include "platform/win32/entry_type.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/owned_way.hpp"

namespace osprey::platform {

namespace fs = std::filesystem;
using detail::ATTEMPTS;
using detail::is_foreign;
using win32::is_missing;
using win32::Way;

namespace {

OsError not_there() { return os_error_from_code(ERROR_PATH_NOT_FOUND); }

/// Removes the entry itself, never what a link leads to: a link to a folder
/// (a junction) is a folder entry, which RemoveDirectoryW takes away.
OsResult<void> remove_entry_itself(const fs::path& path, DWORD attributes) {
  const BOOL removed =
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  if (!removed && !is_missing(GetLastError())) return std::unexpected(last_os_error());
  return {};
}

OsResult<void> remove_foreign(const OwnedFolder& owner, const fs::path& path, const win32::FoundEntry& found,
                              OwnedKind kind) {
  if (auto removed = remove_entry_itself(path, found.attributes); !removed) return removed;
  owner.report_removed(path, found.type, kind);
  return {};
}

/// The root, links followed; with Way::Make created when missing.
OsResult<void> take_root(const fs::path& root, Way way) {
  DWORD attributes = GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && is_missing(GetLastError()) && way == Way::Make) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return std::unexpected(os_error_of(ec));
    attributes = GetFileAttributesW(root.c_str());
  }
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::unexpected(os_error_from_code(ERROR_DIRECTORY));
  return {};
}

/// Takes the folder at `path` as `way` says.
OsResult<void> take_folder(const OwnedFolder& owner, const fs::path& path, Way way) {
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    auto found = win32::find_entry(path);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found && (*found)->type == EntryType::Directory) return {};
    if (way == Way::Look) return std::unexpected(not_there());
    if (*found) {
      if (!is_foreign((*found)->type)) return std::unexpected(os_error_from_code(ERROR_DIRECTORY));
      if (auto removed = remove_foreign(owner, path, **found, OwnedKind::Folder); !removed) return removed;
    } else if (way == Way::Repair) {
      return std::unexpected(not_there());
    }
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::unexpected(last_os_error());
    }
  }
  return std::unexpected(os_error_from_code(ERROR_RETRY));
}

/// Takes the root and then each of `names` below it.
OsResult<void> take_folders(const OwnedFolder& owner, std::span<const fs::path> names, Way way) {
  if (auto root = take_root(owner.root(), way); !root) return root;
  fs::path at = owner.root();
  for (const fs::path& name : names) {
    at /= name;
    if (auto taken = take_folder(owner, at, way); !taken) return taken;
  }
  return {};
}

/// What stands at the last name of a path whose way was taken.
OsResult<std::optional<win32::FoundEntry>> slot_of(const fs::path& path, bool is_root) {
  if (is_root) return win32::FoundEntry{EntryType::Directory, FILE_ATTRIBUTE_DIRECTORY, 0};
  return win32::find_entry(path);
}

/// Removes a link or special file at `path`, with the owner's warning.
OsResult<void> clear_slot(const OwnedFolder& owner, const fs::path& path, bool is_root) {
  auto found = slot_of(path, is_root);
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found && is_foreign((*found)->type)) return remove_foreign(owner, path, **found, OwnedKind::File);
  return {};
}

/// Removes the real folder `top` with everything in it, never following a
/// link: one inside is removed itself. Depth first on an explicit stack; a
/// folder is listed again once its subfolders are gone.
OsResult<void> remove_folder_tree(const fs::path& top) {
  std::vector<fs::path> stack{top};
  while (!stack.empty()) {
    const fs::path folder = stack.back();
    auto entries = platform::list_folder(folder);
    if (!entries) return std::unexpected(std::move(entries.error()));
    bool descended = false;
    for (const FolderEntry& entry : *entries) {
      const fs::path child = folder / entry.name;
      if (entry.type == EntryType::Directory) {
        stack.push_back(child);
        descended = true;
        continue;
      }
      const DWORD attributes = GetFileAttributesW(child.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;  // gone meanwhile
      if (auto removed = remove_entry_itself(child, attributes); !removed) return removed;
    }
    if (descended) continue;
    if (!RemoveDirectoryW(folder.c_str()) && !is_missing(GetLastError())) return std::unexpected(last_os_error());
    stack.pop_back();
  }
  return {};
}

/// Keeps the folder just taken in the cursor. The handle marks it as taken;
/// sharing everything, it keeps nobody from changing the folder.
void keep_folder(FolderCursor& cursor, const fs::path& folder) {
  OsHandle handle = win32::own(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                           nullptr));
  if (handle.valid()) cursor.keep(folder, std::move(handle));
}

/// Looks at the way to `path` only: whether it is the root itself, or none
/// when that way leads nowhere of this folder's own.
OsResult<std::optional<bool>> look_up(const OwnedFolder& owner, const fs::path& path,
                                      FolderCursor* cursor = nullptr) {
  auto is_root = win32::take_way(owner, path, Way::Look, cursor);
  if (is_root) return std::optional(*is_root);
  if (is_root.error().not_found()) return std::optional<bool>{};
  return std::unexpected(std::move(is_root.error()));
}

}  // namespace

OsResult<bool> win32::take_way(const OwnedFolder& owner, const fs::path& path, Way way, FolderCursor* cursor) {
  fs::path parent = path.parent_path();
  if (cursor && cursor->find(parent)) return false;
  auto names = owner.names_below(path);
  if (!names) return std::unexpected(outside_owned_folder(path));
  if (names->empty()) {
    if (auto root = take_root(owner.root(), way); !root) return std::unexpected(std::move(root.error()));
    return true;
  }
  if (auto taken = take_folders(owner, std::span(*names).first(names->size() - 1), way); !taken) {
    return std::unexpected(std::move(taken.error()));
  }
  if (cursor) keep_folder(*cursor, parent);
  return false;
}

OsResult<void> win32::prepare_for_writing(const OwnedFolder& owner, const fs::path& path, bool is_root) {
  if (is_root) return std::unexpected(os_error_from_code(ERROR_ACCESS_DENIED));
  return clear_slot(owner, path, false);
}

OsResult<OsHandle> win32::open_for_reading(const fs::path& path) {
  return open_regular_not_following(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    OPEN_EXISTING);
}

OsError outside_owned_folder(const fs::path& path) {
  return refusal(ERROR_INVALID_PARAMETER, fmt::format("{} lies outside the folder osprey keeps it in", path_to_utf8(path)));
}

OsResult<void> OwnedFolder::make_folders(const fs::path& folder, FolderCursor* cursor) const {
  if (cursor && cursor->find(folder)) return {};
  auto names = names_below(folder);
  if (!names) return std::unexpected(outside_owned_folder(folder));
  if (auto taken = take_folders(*this, *names, Way::Make); !taken) return taken;
  if (cursor) keep_folder(*cursor, folder);
  return {};
}

OsResult<std::optional<EntryStatus>> OwnedFolder::status(const fs::path& path, FolderCursor* cursor) const {
  auto is_root = look_up(*this, path, cursor);
  if (!is_root) return std::unexpected(std::move(is_root.error()));
  if (!*is_root) return std::optional<EntryStatus>{};
  auto found = slot_of(path, **is_root);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<EntryStatus>{};
  return EntryStatus{(*found)->type, (*found)->size};
}

OsResult<ReadOnlyFile> OwnedFolder::open_file(const fs::path& path) const {
  auto is_root = win32::take_way(*this, path, Way::Look);
  if (!is_root) return std::unexpected(std::move(is_root.error()));
  if (*is_root) return std::unexpected(refusal(ERROR_INVALID_PARAMETER, NOT_REGULAR_FILE));
  auto handle = win32::open_for_reading(path);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return ReadOnlyFile::adopt(std::move(*handle));
}

OsResult<WriteFile> OwnedFolder::create_file(const fs::path& path, FolderCursor* cursor) const {
  auto is_root = win32::take_way(*this, path, Way::Repair, cursor);
  if (!is_root) return std::unexpected(std::move(is_root.error()));
  if (auto ready = win32::prepare_for_writing(*this, path, *is_root); !ready) {
    return std::unexpected(std::move(ready.error()));
  }
  // WriteFile refuses a link that stands there again by now.
  return WriteFile::create(path);
}

OsResult<void> OwnedFolder::rename_file(const fs::path& from, const fs::path& to, FolderCursor* cursor) const {
  auto from_root = win32::take_way(*this, from, Way::Look, cursor);
  if (!from_root) return std::unexpected(std::move(from_root.error()));
  auto to_root = win32::take_way(*this, to, Way::Repair, cursor);
  if (!to_root) return std::unexpected(std::move(to_root.error()));
  if (*from_root) return std::unexpected(os_error_from_code(ERROR_ACCESS_DENIED));
  if (auto ready = win32::prepare_for_writing(*this, to, *to_root); !ready) return ready;
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return std::unexpected(last_os_error());
  return {};
}

OsResult<void> OwnedFolder::remove_file(const fs::path& path) const {
  auto is_root = look_up(*this, path);
  if (!is_root) return std::unexpected(std::move(is_root.error()));
  if (!*is_root) return {};
  auto found = slot_of(path, **is_root);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return {};
  // A folder is never removed here, as DeleteFileW refuses one.
  if ((*found)->type == EntryType::Directory) return std::unexpected(os_error_from_code(ERROR_ACCESS_DENIED));
  return remove_entry_itself(path, (*found)->attributes);
}

OsResult<void> OwnedFolder::remove_tree(const fs::path& path) const {
  auto is_root = look_up(*this, path);
  if (!is_root) return std::unexpected(std::move(is_root.error()));
  if (!*is_root) return {};
  // The root is never removed: it is not this folder's to remove.
  if (**is_root) return std::unexpected(outside_owned_folder(path));
  auto found = win32::find_entry(path);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return {};
  if ((*found)->type == EntryType::Directory) return remove_folder_tree(path);
  return remove_entry_itself(path, (*found)->attributes);
}

OsResult<std::vector<FolderEntry>> OwnedFolder::list_folder(const fs::path& folder, ListSizes sizes) const {
  auto is_root = win32::take_way(*this, folder, Way::Look);
  if (!is_root) return std::unexpected(std::move(is_root.error()));
  auto found = slot_of(folder, *is_root);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found || (*found)->type != EntryType::Directory) return std::unexpected(not_there());
  return platform::list_folder(folder, sizes);
}

OsResult<void> OwnedFolder::clear_for_writer(const fs::path& path) const {
  auto is_root = win32::take_way(*this, path, Way::Repair);
  if (!is_root) return std::unexpected(std::move(is_root.error()));
  return clear_slot(*this, path, *is_root);
}

}  // namespace osprey::platform
