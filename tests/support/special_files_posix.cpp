/*
 * Makes FIFOs and folder links through mkfifo and the standard library, reporting a failed call as
 * false instead of throwing.
 */
#include "osprey/testing/special_files.hpp"

#include <sys/stat.h>

#include <system_error>

namespace osprey::testing {

bool make_fifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_directory_symlink(target, link, ec);
  return !ec;
}

}  // namespace osprey::testing
