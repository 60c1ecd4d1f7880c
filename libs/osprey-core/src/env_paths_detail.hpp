#pragma once

// The environment paths with the environment and the executable's path as
// parameters, so that tests can give their own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "osprey/core/env_paths.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::detail {

/// Reads one environment variable as an OS string; none when unset.
using EnvLookup = std::function<std::optional<platform::OsString>(std::string_view)>;

std::optional<std::filesystem::path> user_osprey_dir(const EnvLookup& env);

/// The default folder for "cache" or "data": beside the executable when such
/// a folder exists outside every source tree, else under the user's folder.
Result<std::filesystem::path> fallback_dir(std::string_view name, const EnvLookup& env,
                                           const std::optional<std::filesystem::path>& executable);

Result<EnvPaths> env_paths(const EnvLookup& env, const std::optional<std::filesystem::path>& executable);

Result<std::filesystem::path> resolve_iso(const std::optional<std::filesystem::path>& arg, const EnvLookup& env,
                                          const std::optional<std::filesystem::path>& executable);

}  // namespace osprey::detail
