#include "osprey/core/nearest_existing.hpp"

#include "osprey/platform/fs.hpp"

namespace osprey {

std::optional<std::filesystem::path> nearest_existing(std::filesystem::path path) {
  while (!path.empty()) {
    if (platform::file_type(path)) return path;
    std::filesystem::path parent = path.parent_path();
    if (parent == path) break;  // a root that cannot be read
    path = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace osprey
