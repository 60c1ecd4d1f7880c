#pragma once

#include <filesystem>

#include "osprey/platform/process.hpp"
#include "settings/config.hpp"

namespace osprey::launcher {

/// The base command of every console-program run, with the environment the
/// launcher owns; the caller adds the arguments.
osprey::platform::Command cli_command(const std::filesystem::path& program, const Config& config, const Dirs& dirs);

}  // namespace osprey::launcher
