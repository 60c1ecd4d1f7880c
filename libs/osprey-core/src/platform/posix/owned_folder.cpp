/*
 * Works on files and folders below one root, refusing to follow a link at any step below it. A
 * path is walked from the root one name at a time, each opened relative to the folder before it,
 * and becomes a Place: an open folder and the last name in it. The methods then act on that pair
 * with the *at calls, so a folder swapped for a link after the walk does not redirect them. The
 * Way decides what a walk may change: Look changes nothing, Repair replaces foreign entries with
 * folders, and Make also creates missing folders. A FolderCursor, where given, keeps an opened
 * folder so that later calls can skip the walk.
 */
#include "osprey/platform/owned_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "osprey/platform/env.hpp"
#include "platform/posix/descriptor.hpp"
#include "platform/posix/listing.hpp"
#include "platform/posix/owned_place.hpp"

namespace osprey::platform {

namespace fs = std::filesystem;
using detail::ATTEMPTS;
using posix::Way;

namespace {

int fd_of(const OsHandle& handle) { return static_cast<int>(handle.get()); }

// Retries when a signal interrupts the open. `mode` only matters together with O_CREAT.
int open_at(int dir, const fs::path& name, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

/// The entry `name` of `dir` itself; none when nothing is there.
OsResult<std::optional<struct stat>> stat_at(int dir, const fs::path& name) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return info;
  if (errno == ENOENT) return std::nullopt;
  return std::unexpected(last_os_error());
}

bool is_foreign(mode_t mode) { return detail::is_foreign(posix::entry_type_of(mode)); }

// The answer when every attempt found the name changed again by someone else; a later call may
// succeed.
OsError unsettled() { return os_error_from_code(EAGAIN); }

/// Removes the foreign entry `name` of `dir` (at `path`), with the owner's warning.
OsResult<void> remove_foreign(const OwnedFolder& owner, int dir, const fs::path& name, const fs::path& path,
                              mode_t mode, OwnedKind kind) {
  // Without AT_REMOVEDIR this cannot remove a folder, so a real folder that took the name since it
  // was looked at makes the call fail and stays. An entry already gone counts as removed.
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
  owner.report_removed(path, posix::entry_type_of(mode), kind);
  return {};
}

/// The root, links followed; with Way::Make created when missing.
OsResult<OsHandle> open_root(const fs::path& root, Way way) {
  // A path descriptor serves as the base of the *at calls and for fstat, and needs no read
  // permission on the folder. It cannot be read, so listing opens the folder anew.
  int fd = posix::open_descriptor(root, O_PATH | O_DIRECTORY);
  if (fd < 0 && errno == ENOENT && way == Way::Make) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return std::unexpected(os_error_of(ec));
    fd = posix::open_descriptor(root, O_PATH | O_DIRECTORY);
  }
  if (fd < 0) return std::unexpected(last_os_error());
  return OsHandle(fd);
}

/// Opens the folder `name` of `dir` (at `path`) as a path descriptor, taking
/// what stands there as `way` says.
OsResult<OsHandle> open_folder_at(const OwnedFolder& owner, int dir, const fs::path& name, const fs::path& path,
                                  Way way) {
  // Each round either opens the folder or deals with what prevented it, and a folder just made is
  // opened by the next round under the same checks. With Way::Make and a link at the name, round
  // one fails to open it, removes the link and makes a folder; round two opens that folder.
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    // With O_NOFOLLOW, O_DIRECTORY opens a real folder only: a link fails too.
    const int fd = open_at(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) return OsHandle(fd);
    // These three mean that nothing, or something other than a real folder, stands at the name.
    // Other errors, such as a refused permission, are final.
    if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) return std::unexpected(last_os_error());
    auto there = stat_at(dir, name);
    if (!there) return std::unexpected(std::move(there.error()));
    if (*there && S_ISDIR((*there)->st_mode)) continue;  // made meanwhile
    if (way == Way::Look) return std::unexpected(os_error_from_code(ENOENT));
    if (*there) {
      // A regular file in the way may hold data: it is kept and the walk fails.
      if (!is_foreign((*there)->st_mode)) return std::unexpected(os_error_from_code(ENOTDIR));
      auto removed = remove_foreign(owner, dir, name, path, (*there)->st_mode, OwnedKind::Folder);
      if (!removed) return std::unexpected(std::move(removed.error()));
    } else if (way == Way::Repair) {
      // Repair puts a folder where a foreign entry stood, but does not create one where there was
      // nothing.
      return std::unexpected(os_error_from_code(ENOENT));
    }
    // When another process made something here first, the next round judges what it is.
    if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(last_os_error());
  }
  return std::unexpected(unsettled());
}

/// Opens the folders `names` below the root one after the other.
OsResult<OsHandle> open_folders(const OwnedFolder& owner, std::span<const fs::path> names, Way way) {
  // With no names the result is the root itself. `path` is only carried along for the warnings;
  // the opening goes by descriptor and single name, so renaming an upper folder during the walk
  // does not lead it elsewhere.
  auto dir = open_root(owner.root(), way);
  if (!dir) return dir;
  fs::path path = owner.root();
  for (const fs::path& name : names) {
    path /= name;
    auto next = open_folder_at(owner, fd_of(*dir), name, path, way);
    if (!next) return next;
    dir = std::move(next);
  }
  return dir;
}

/// Opens a real folder for listing; a link or anything else is NotFound.
OsResult<int> open_for_listing(const posix::Place& place) {
  // An empty name stands for the root, which is already open. It is reopened as "." because its
  // path descriptor cannot be read.
  const int fd = place.name.empty() ? open_at(place.folder, ".", O_RDONLY | O_DIRECTORY)
                                    : open_at(place.folder, place.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd >= 0) return fd;
  if (errno == ENOTDIR || errno == ELOOP) return std::unexpected(os_error_from_code(ENOENT));
  return std::unexpected(last_os_error());
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

/// One folder being emptied: its stream and where it stands.
struct Emptying {
  // Borrowed: the descriptor of the stream one level down the stack, or the caller's for the first
  // folder. It has to stay open until this folder is removed.
  int parent;
  fs::path name;
  std::unique_ptr<DIR, DirCloser> stream;
  // Whether an entry was removed since the stream last stood at its start.
  bool removed_any = false;
};

// A folder swapped for a link since it was looked at fails to open here, so the removal never
// leaves the tree through it.
OsResult<Emptying> start_emptying(int parent, const fs::path& name) {
  const int fd = open_at(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(last_os_error());
  std::unique_ptr<DIR, DirCloser> stream(::fdopendir(fd));
  if (!stream) {
    const OsError error = last_os_error();
    ::close(fd);
    return std::unexpected(error);
  }
  return Emptying{parent, name, std::move(stream)};
}

/// Removes the real folder `name` of `parent` with everything in it, depth
/// first on an explicit stack (one descriptor per level), never following a
/// link: a link inside is removed itself.
OsResult<void> remove_folder_tree(int parent, const fs::path& name) {
  std::vector<Emptying> stack;
  auto first = start_emptying(parent, name);
  if (!first) return std::unexpected(std::move(first.error()));
  stack.push_back(std::move(*first));
  while (!stack.empty()) {
    // This reference dies with any push or pop on the stack, so each branch that does either goes
    // straight on to the next round.
    Emptying& top = stack.back();
    errno = 0;
    const dirent* entry = ::readdir(top.stream.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(last_os_error());
      // Entries removed while the stream was read may hide others: read again.
      if (top.removed_any) {
        // The folder counts as empty only after a pass that removed nothing. One holding a single
        // file takes two passes: the first removes the file, the second finds nothing, and then
        // the folder itself goes.
        top.removed_any = false;
        ::rewinddir(top.stream.get());
        continue;
      }
      // Both are taken out before pop_back destroys them. The pop also closes this folder's
      // stream, while the parent's descriptor, owned further down, stays open for the unlinkat.
      const int at = top.parent;
      const fs::path gone = std::move(top.name);
      stack.pop_back();
      if (::unlinkat(at, gone.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
      // For the parent, the subfolder just removed is a removed entry like any other, so it is
      // read again as well.
      if (!stack.empty()) stack.back().removed_any = true;
      continue;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const int dir = ::dirfd(top.stream.get());
    const fs::path child = entry->d_name;
    auto there = stat_at(dir, child);
    if (!there) return std::unexpected(std::move(there.error()));
    if (!*there) continue;
    if (S_ISDIR((*there)->st_mode)) {
      // The parent's stream keeps its position and goes on from there once the subfolder is done.
      auto next = start_emptying(dir, child);
      if (!next) return std::unexpected(std::move(next.error()));
      stack.push_back(std::move(*next));
      continue;
    }
    if (::unlinkat(dir, child.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
    top.removed_any = true;
  }
  return {};
}

/// The place of `path`, its way only looked at; none when that way leads
/// nowhere of this folder's own.
OsResult<std::optional<posix::Place>> look_up(const OwnedFolder& owner, const fs::path& path,
                                              FolderCursor* cursor = nullptr) {
  // With Way::Look a link or a file in the middle of the path is reported as ENOENT too, so it
  // ends up as an empty place just like a missing folder. Other errors are passed on.
  auto place = posix::open_place(owner, path, Way::Look, cursor);
  if (place) return std::optional(std::move(*place));
  if (place.error().not_found()) return std::optional<posix::Place>{};
  return std::unexpected(std::move(place.error()));
}

/// Removes a link or special file at `name` of `dir` (at `path`), with the owner's warning.
OsResult<void> clear_name(const OwnedFolder& owner, int dir, const fs::path& name, const fs::path& path) {
  auto there = stat_at(dir, name);
  if (!there) return std::unexpected(std::move(there.error()));
  // A regular file or a real folder at the name is left alone.
  if (*there && is_foreign((*there)->st_mode)) return remove_foreign(owner, dir, name, path, (*there)->st_mode, OwnedKind::File);
  return {};
}

}  // namespace

// The place either owns its folder or, when a cursor is given and the path is below the root,
// borrows it from the cursor and has an empty handle. A borrowed place is only good while the
// cursor keeps that folder. For root /r and path /r/a/b.txt the names are a and b.txt: a is opened
// and b.txt becomes the name. For /r itself the name is empty and the folder is the root, a case
// callers have to check for.
OsResult<posix::Place> posix::open_place(const OwnedFolder& owner, const fs::path& path, Way way,
                                         FolderCursor* cursor) {
  fs::path parent = path.parent_path();
  if (cursor) {
    if (const OsHandle* kept = cursor->find(parent)) return Place{OsHandle(), static_cast<int>(kept->get()), path.filename()};
  }
  auto names = owner.names_below(path);
  if (!names) return std::unexpected(outside_owned_folder(path));
  if (names->empty()) {
    auto root = open_root(owner.root(), way);
    if (!root) return std::unexpected(std::move(root.error()));
    // Read before the move: the braces are evaluated from left to right, and by the second field
    // the handle has already been given away.
    const int fd = fd_of(*root);
    return Place{std::move(*root), fd, {}};
  }
  auto folder = open_folders(owner, std::span(*names).first(names->size() - 1), way);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (cursor) {
    const int fd = fd_of(cursor->keep(std::move(parent), std::move(*folder)));
    return Place{OsHandle(), fd, std::move(names->back())};
  }
  const int fd = fd_of(*folder);
  return Place{std::move(*folder), fd, std::move(names->back())};
}

// Does not truncate: an existing file keeps its content until the caller empties it, and `created`
// tells the two cases apart. Parent folders are not made here, since the place already holds the
// open parent.
OsResult<OsHandle> posix::open_for_writing(const OwnedFolder& owner, const Place& place, const fs::path& path,
                                           mode_t mode, bool exclusive, struct stat& info, bool* created) {
  if (place.name.empty()) return std::unexpected(os_error_from_code(EISDIR));
  if (created) *created = false;
  const int dir = place.folder;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    // A new file first: whatever stands there already is not opened.
    int fd = open_at(dir, place.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) {
      OsHandle handle(fd);
      if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error());
      if (created) *created = true;
      return handle;
    }
    // With `exclusive` anything at the name, a link included, is left as it is and the call fails
    // with EEXIST.
    if (errno != EEXIST || exclusive) return std::unexpected(last_os_error());
    auto there = stat_at(dir, place.name);
    if (!there) return std::unexpected(std::move(there.error()));
    if (!*there) continue;  // gone meanwhile
    const mode_t found = (*there)->st_mode;
    if (S_ISDIR(found)) return std::unexpected(os_error_from_code(EISDIR));
    if (is_foreign(found)) {
      auto removed = remove_foreign(owner, dir, place.name, path, found, OwnedKind::File);
      if (!removed) return std::unexpected(std::move(removed.error()));
      continue;
    }
    // A regular file; O_NOFOLLOW and O_NONBLOCK in case it was swapped meanwhile.
    fd = open_at(dir, place.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      // The name changed since it was looked at: it is gone, is now a link, or is now a pipe that
      // nobody reads. The next round starts over.
      if (errno == ENOENT || errno == ELOOP || errno == ENXIO) continue;
      return std::unexpected(last_os_error());
    }
    OsHandle handle(fd);
    // Otherwise the handle closes at the end of the round and the name is looked at again.
    if (posix::require_regular(fd, info)) return handle;
  }
  return std::unexpected(unsettled());
}

// Nothing is removed or repaired for a reader. O_NONBLOCK keeps the open from waiting for a writer
// when a pipe stands at the name, and the type is then judged on the opened descriptor, which a
// swap of the name can no longer change.
OsResult<OsHandle> posix::open_for_reading(const Place& place, struct stat& info) {
  if (place.name.empty()) return std::unexpected(refusal(EISDIR, NOT_REGULAR_FILE));
  const int fd = open_at(place.folder, place.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(refusal(ELOOP, LINK_NOT_FOLLOWED));
    return std::unexpected(last_os_error());
  }
  OsHandle handle(fd);
  // O_NONBLOCK stays: it means nothing to a regular file, the only kind kept.
  if (::fstat(fd, &info) != 0) return std::unexpected(last_os_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(refusal(EINVAL, NOT_REGULAR_FILE));
  return handle;
}

OsError outside_owned_folder(const fs::path& path) {
  return refusal(EINVAL, fmt::format("{} lies outside the folder osprey keeps it in", path_to_utf8(path)));
}

// Every name is opened or made, the last one included, and the cursor then keeps that folder, so
// files created in it next need no walk.
OsResult<void> OwnedFolder::make_folders(const fs::path& folder, FolderCursor* cursor) const {
  if (cursor && cursor->find(folder)) return {};
  auto names = names_below(folder);
  if (!names) return std::unexpected(outside_owned_folder(folder));
  auto opened = open_folders(*this, *names, Way::Make);
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (cursor) cursor->keep(folder, std::move(*opened));
  return {};
}

OsResult<std::optional<EntryStatus>> OwnedFolder::status(const fs::path& path, FolderCursor* cursor) const {
  auto place = look_up(*this, path, cursor);
  if (!place) return std::unexpected(std::move(place.error()));
  if (!*place) return std::optional<EntryStatus>{};
  // The root has no name to look up in a parent, so its own descriptor is asked.
  if ((*place)->name.empty()) {
    struct stat info {};
    if (::fstat((*place)->folder, &info) != 0) return std::unexpected(last_os_error());
    return posix::entry_status_of(info);
  }
  auto there = stat_at((*place)->folder, (*place)->name);
  if (!there) return std::unexpected(std::move(there.error()));
  if (!*there) return std::optional<EntryStatus>{};
  return posix::entry_status_of(**there);
}

// Unlike status, a missing way is an error here.
OsResult<ReadOnlyFile> OwnedFolder::open_file(const fs::path& path) const {
  auto place = posix::open_place(*this, path, Way::Look);
  if (!place) return std::unexpected(std::move(place.error()));
  struct stat info {};
  auto handle = posix::open_for_reading(*place, info);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return ReadOnlyFile::adopt(std::move(*handle));
}

// Missing parent folders are not created, so make_folders has to come first for a new folder. The
// file is emptied only after the open, through the checked descriptor, so a link or special file
// at the name is never truncated.
OsResult<WriteFile> OwnedFolder::create_file(const fs::path& path, FolderCursor* cursor) const {
  auto place = posix::open_place(*this, path, Way::Repair, cursor);
  if (!place) return std::unexpected(std::move(place.error()));
  struct stat info {};
  auto handle = posix::open_for_writing(*this, *place, path, 0666, false, info);
  if (!handle) return std::unexpected(std::move(handle.error()));
  if (auto emptied = posix::empty_file(fd_of(*handle), info); !emptied) return std::unexpected(std::move(emptied.error()));
  return WriteFile::adopt(std::move(*handle));
}

// The target is opened first, because the source may borrow its folder. Both places stay alive
// until the rename is done.
OsResult<void> OwnedFolder::rename_file(const fs::path& from, const fs::path& to, FolderCursor* cursor) const {
  auto target = posix::open_place(*this, to, Way::Repair, cursor);
  if (!target) return std::unexpected(std::move(target.error()));
  // A cursor keeps one folder: a source beside the target is found in the
  // target's, any other on a way of its own.
  auto source = from.parent_path() == to.parent_path()
                    ? OsResult<posix::Place>(posix::Place{OsHandle(), target->folder, from.filename()})
                    : posix::open_place(*this, from, Way::Look);
  if (!source) return std::unexpected(std::move(source.error()));
  if (source->name.empty() || target->name.empty()) return std::unexpected(os_error_from_code(EISDIR));
  // renameat would replace a link at the target without a word; clearing it first gives the
  // owner's warning. A regular file stays and is replaced by the rename in one step.
  if (auto cleared = clear_name(*this, target->folder, target->name, to); !cleared) return cleared;
  if (::renameat(source->folder, source->name.c_str(), target->folder, target->name.c_str()) != 0) {
    return std::unexpected(last_os_error());
  }
  return {};
}

// A file that is already gone, or whose way leads nowhere, counts as removed. A link at the name
// is removed itself, and a real folder makes the call fail.
OsResult<void> OwnedFolder::remove_file(const fs::path& path) const {
  auto place = look_up(*this, path);
  if (!place) return std::unexpected(std::move(place.error()));
  if (!*place) return {};
  if ((*place)->name.empty()) return std::unexpected(os_error_from_code(EISDIR));
  if (::unlinkat((*place)->folder, (*place)->name.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected(last_os_error());
  }
  return {};
}

// Takes a file or a link as well as a folder, and succeeds when nothing is there. A failure midway
// leaves the tree partly removed; calling again goes on with what is left.
OsResult<void> OwnedFolder::remove_tree(const fs::path& path) const {
  auto place = look_up(*this, path);
  if (!place) return std::unexpected(std::move(place.error()));
  if (!*place) return {};
  // The root is never removed: it is not this folder's to remove.
  if ((*place)->name.empty()) return std::unexpected(outside_owned_folder(path));
  const int dir = (*place)->folder;
  const fs::path& name = (*place)->name;
  auto there = stat_at(dir, name);
  if (!there) return std::unexpected(std::move(there.error()));
  if (!*there) return {};
  if (S_ISDIR((*there)->st_mode)) return remove_folder_tree(dir, name);
  if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last_os_error());
  return {};
}

OsResult<std::vector<FolderEntry>> OwnedFolder::list_folder(const fs::path& folder, ListSizes sizes) const {
  auto place = posix::open_place(*this, folder, Way::Look);
  if (!place) return std::unexpected(std::move(place.error()));
  auto fd = open_for_listing(*place);
  if (!fd) return std::unexpected(std::move(fd.error()));
  // The descriptor belongs to list_open_folder from here on, also when it fails, and must not be
  // closed again.
  return posix::list_open_folder(*fd, sizes);
}

// Parent folders must exist, though foreign entries among them are replaced by empty folders. The
// root itself needs no clearing.
OsResult<void> OwnedFolder::clear_for_writer(const fs::path& path) const {
  auto place = posix::open_place(*this, path, Way::Repair);
  if (!place) return std::unexpected(std::move(place.error()));
  if (place->name.empty()) return {};
  return clear_name(*this, place->folder, place->name, path);
}

}  // namespace osprey::platform
