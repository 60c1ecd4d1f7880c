#include "osprey/core/absolute_path.hpp"

#include "osprey/core/source_guard.hpp"

namespace osprey {

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  if (path.empty() || is_absolute_path(path)) return path;
  // GetFullPathNameW on Windows, the working folder joined on POSIX.
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
}

}  // namespace osprey
