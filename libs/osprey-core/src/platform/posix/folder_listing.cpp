/*
 * Reads the entries of one folder with their types and, on request, the sizes of its regular
 * files. list_folder opens the path and hands the descriptor to list_open_folder, which owns it
 * from then on, whether it succeeds or fails. The type comes from the directory stream where
 * possible; an entry is only looked up by itself when the stream leaves the type out or a size is
 * wanted.
 */
#include "osprey/platform/folder_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/posix/descriptor.hpp"
#include "platform/posix/listing.hpp"

namespace osprey::platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

/// The type the listing gives; none when the file system leaves it out.
std::optional<EntryType> listed_type(unsigned char d_type) {
  switch (d_type) {
    case DT_LNK: return EntryType::Link;
    case DT_DIR: return EntryType::Directory;
    case DT_REG: return EntryType::File;
    case DT_UNKNOWN: return std::nullopt;
    default: return EntryType::Other;
  }
}

}  // namespace

OsResult<std::vector<FolderEntry>> list_folder(const std::filesystem::path& dir, ListSizes sizes) {
  const int fd = posix::open_descriptor(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return std::unexpected(last_os_error());
  return posix::list_open_folder(fd, sizes);
}

OsResult<std::vector<FolderEntry>> posix::list_open_folder(int fd, ListSizes sizes) {
  // On success the stream owns the descriptor and closedir closes it; on failure it is still open
  // and is closed by hand below.
  const std::unique_ptr<DIR, DirCloser> handle(::fdopendir(fd));
  if (!handle) {
    const OsError error = last_os_error();
    ::close(fd);
    return std::unexpected(error);
  }
  std::vector<FolderEntry> entries;
  while (true) {
    // readdir returns null at the end and on failure alike. Only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(last_os_error());
      return entries;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    FolderEntry listed{entry->d_name, EntryType::Other, 0};
    const auto type = listed_type(entry->d_type);
    // An unknown type may be a file, so it counts as one here.
    const bool want_size = sizes == ListSizes::Yes && type.value_or(EntryType::File) == EntryType::File;
    if (type && !want_size) {
      listed.type = *type;
    } else {
      struct stat info {};
      if (::fstatat(::dirfd(handle.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(last_os_error());
      }
      listed.type = posix::entry_type_of(info.st_mode);
      if (listed.type == EntryType::File) listed.size = static_cast<std::uint64_t>(info.st_size);
    }
    entries.push_back(std::move(listed));
  }
}

}  // namespace osprey::platform
