/*
 * Builds tables of file system entries, each pairing a description and an expected error code with
 * a function that puts such an entry at a given path. That function first clears the path, then
 * creates the entry, and returns false when creation fails, so a caller can tell that the entry is
 * not there. Two functions expose the tables as spans, and the second table adds the folder link
 * to the first.
 */
#include "osprey/testing/special_files.hpp"

#include <system_error>

#include "osprey/platform/os_error.hpp"

namespace osprey::testing {

bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

namespace {

/// Removes whatever file stands at the path, a link itself and never its target.
void remove_file(const std::filesystem::path& path) {
  std::error_code ec;
  // The error is dropped: a path with nothing at it is fine, and a file that could not be removed
  // makes the creation that follows fail.
  std::filesystem::remove(path, ec);
}

const RefusedEntry A_FIFO{"a FIFO", platform::NOT_REGULAR_FILE,
                          [](const std::filesystem::path& at, const std::filesystem::path&) {
                            remove_file(at);
                            return make_fifo(at);
                          }};
const RefusedEntry A_FILE_LINK{"a link to a file", platform::LINK_NOT_FOLLOWED,
                               [](const std::filesystem::path& at, const std::filesystem::path& target) {
                                 remove_file(at);
                                 return make_file_link(target, at);
                               }};
const RefusedEntry A_FOLDER_LINK{"a link to a folder", platform::LINK_NOT_FOLLOWED,
                                 [](const std::filesystem::path& at, const std::filesystem::path& target) {
                                   remove_file(at);
                                   // The target names a file, so the link leads to the folder
                                   // holding it: for "d/a.txt" it points at "d".
                                   return make_folder_link(target.parent_path(), at);
                                 }};

}  // namespace

std::span<const RefusedEntry> refused_entries() {
  // Static because a span does not own its elements; an automatic array would be gone when the
  // caller reads it.
  static const RefusedEntry entries[] = {A_FIFO, A_FILE_LINK};
  return entries;
}

std::span<const RefusedEntry> foreign_entries() {
  static const RefusedEntry entries[] = {A_FIFO, A_FILE_LINK, A_FOLDER_LINK};
  return entries;
}

}  // namespace osprey::testing
