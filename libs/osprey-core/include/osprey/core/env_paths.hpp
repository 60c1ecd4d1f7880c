#pragma once

#include <filesystem>
#include <optional>

#include "osprey/core/error.hpp"

namespace osprey {

/// The folders and disc image the environment gives. Paths are kept as found
/// or built: not made absolute, not resolved, not checked for existence.
struct EnvPaths {
  std::filesystem::path cache_dir;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> iso;
};

/// Resolves OSPREY_CACHE_DIR, OSPREY_DATA_DIR and OSPREY_ISO with their defaults.
Result<EnvPaths> env_paths();

/// The disc image: the given argument, else OSPREY_ISO.
Result<std::filesystem::path> resolve_iso(const std::optional<std::filesystem::path>& arg);

}  // namespace osprey
