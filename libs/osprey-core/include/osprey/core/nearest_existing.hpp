#pragma once

#include <filesystem>
#include <optional>

namespace osprey {

/// The path itself when its file-system information can be read, else the
/// nearest of its ancestors whose information can; none when not even the
/// root (for a relative path, its first component) can be read. A folder
/// that does not exist yet is judged by the place it would be created in.
std::optional<std::filesystem::path> nearest_existing(std::filesystem::path path);

}  // namespace osprey
