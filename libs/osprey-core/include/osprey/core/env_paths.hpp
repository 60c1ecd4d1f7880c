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

/// The per-user folder under which the console program's default cache and
/// data folders lie, and the launcher's settings with them: "osprey" in the
/// first of LOCALAPPDATA, XDG_CACHE_HOME and HOME/.cache that is set and not
/// empty. None when no variable gives one.
std::optional<std::filesystem::path> user_osprey_dir();

/// Resolves OSPREY_CACHE_DIR, OSPREY_DATA_DIR and OSPREY_ISO with their defaults.
Result<EnvPaths> env_paths();

/// The disc image: the given argument, else OSPREY_ISO.
Result<std::filesystem::path> resolve_iso(const std::optional<std::filesystem::path>& arg);

}  // namespace osprey
