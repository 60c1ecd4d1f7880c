#pragma once

// The PC checks of `doctor`: the disc image, the outside tools, free space on
// the cache drive and the built game, always the same eight in the same
// order. Nothing is created or changed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "osprey/iso/game.hpp"
#include "osprey/platform/os_error.hpp"

namespace osprey::cli {

enum class CheckState { Ok, Warn, Error };

/// One check's result.
struct Check {
  std::string id;
  std::string title;
  CheckState state = CheckState::Error;
  std::string detail;
  /// One of the checks format's NEEDED_FOR_ values: "prepare", "run" or "both".
  std::string needed_for;
};

/// Bytes free to this user on the volume holding a path.
using FreeSpace = std::function<platform::OsResult<std::uint64_t>(const std::filesystem::path&)>;

/// The eight checks for the disc image (none: no image chosen), the cache
/// folder and the known games.
std::vector<Check> doctor_checks(const std::optional<std::filesystem::path>& iso, const std::filesystem::path& cache_dir,
                                 std::span<const iso::KnownGame> games);

/// The `space` check: free space on the nearest existing ancestor of the
/// cache folder (the folder itself included).
Check space_check(const std::filesystem::path& cache_dir, const FreeSpace& free_space);

/// One "[label] title detail" line per check.
std::string checks_text(std::span<const Check> checks);
/// The checks as a JSON array, two-space indented, with a final newline.
std::string checks_json(std::span<const Check> checks);

}  // namespace osprey::cli
