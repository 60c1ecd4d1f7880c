#include "osprey/core/env_paths.hpp"

#include "env_paths_detail.hpp"
#include "osprey/core/source_guard.hpp"
#include "osprey/platform/fs.hpp"

namespace osprey {
namespace detail {
namespace {

// A variable that is set to a non-empty value; empty counts as unset.
std::optional<std::filesystem::path> non_empty(const EnvLookup& env, std::string_view name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

bool usable_beside_executable(const std::filesystem::path& candidate) {
  auto type = platform::file_type(candidate);
  if (!type || *type != platform::FileType::Directory) return false;
  // A refusal or failure of the guard only passes over the candidate.
  return ensure_outside_source_tree(candidate).has_value();
}

}  // namespace

std::optional<std::filesystem::path> user_osprey_dir(const EnvLookup& env) {
  std::optional<std::filesystem::path> base = non_empty(env, "LOCALAPPDATA");
  if (!base) base = non_empty(env, "XDG_CACHE_HOME");
  if (!base) {
    if (auto home = non_empty(env, "HOME")) base = *home / ".cache";
  }
  if (!base) return std::nullopt;
  return *base / "osprey";
}

Result<std::filesystem::path> fallback_dir(std::string_view name, const EnvLookup& env,
                                           const std::optional<std::filesystem::path>& executable) {
  if (executable && executable->has_parent_path()) {
    auto candidate = executable->parent_path() / name;
    if (usable_beside_executable(candidate)) return candidate;
  }
  auto user_dir = user_osprey_dir(env);
  if (!user_dir) return fail("cannot determine a user directory; set OSPREY_CACHE_DIR and OSPREY_DATA_DIR");
  return *user_dir / name;
}

Result<EnvPaths> env_paths(const EnvLookup& env, const std::optional<std::filesystem::path>& executable) {
  EnvPaths paths;
  if (auto cache = non_empty(env, "OSPREY_CACHE_DIR")) {
    paths.cache_dir = std::move(*cache);
  } else {
    auto fallback = fallback_dir("cache", env, executable);
    if (!fallback) return std::unexpected(std::move(fallback.error()));
    paths.cache_dir = std::move(*fallback);
  }
  if (auto data = non_empty(env, "OSPREY_DATA_DIR")) {
    paths.data_dir = std::move(*data);
  } else {
    auto fallback = fallback_dir("data", env, executable);
    if (!fallback) return std::unexpected(std::move(fallback.error()));
    paths.data_dir = std::move(*fallback);
  }
  paths.iso = non_empty(env, "OSPREY_ISO");
  return paths;
}

Result<std::filesystem::path> resolve_iso(const std::optional<std::filesystem::path>& arg, const EnvLookup& env,
                                          const std::optional<std::filesystem::path>& executable) {
  // A path given by the caller returns before env_paths runs, so it works even where no user
  // directory can be determined.
  if (arg) return *arg;
  auto paths = env_paths(env, executable);
  if (!paths) return std::unexpected(std::move(paths.error()));
  if (!paths->iso) return fail("no disc image given: pass its path or set OSPREY_ISO");
  return std::move(*paths->iso);
}

}  // namespace detail

std::optional<std::filesystem::path> user_osprey_dir() { return detail::user_osprey_dir(platform::get_env_os); }

Result<EnvPaths> env_paths() { return detail::env_paths(platform::get_env_os, platform::executable_path()); }

Result<std::filesystem::path> resolve_iso(const std::optional<std::filesystem::path>& arg) {
  return detail::resolve_iso(arg, platform::get_env_os, platform::executable_path());
}

}  // namespace osprey
