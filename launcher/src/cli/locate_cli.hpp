#pragma once

#include <filesystem>
#include <optional>

#include "osprey/core/error.hpp"

namespace osprey::launcher {

/// Finds the console program: OSPREY_EXE, beside the launcher, or in the
/// builds of the source tree the launcher runs from.
Result<std::filesystem::path> locate_cli(const std::optional<std::filesystem::path>& launcher_dir);

}  // namespace osprey::launcher
