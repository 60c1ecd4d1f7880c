#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config.hpp"
#include "osprey/core/error.hpp"
#include "osprey/platform/process.hpp"
#include "reports.hpp"

namespace osprey::launcher {

/// Finds the console program: OSPREY_EXE, beside the launcher, or in the
/// builds of the source tree the launcher runs from.
Result<std::filesystem::path> locate_cli(const std::optional<std::filesystem::path>& launcher_dir);

/// The base command of every console-program run, with the environment the
/// launcher owns; the caller adds the arguments.
osprey::platform::Command cli_command(const std::filesystem::path& program, const Config& config, const Dirs& dirs);

Result<std::vector<Check>> run_doctor(const std::filesystem::path& program, const Config& config, const Dirs& dirs);
Result<Disc> run_inspect(const std::filesystem::path& program, const Config& config, const Dirs& dirs,
                         std::string_view iso);

/// One line for the user from a child's standard error (osprey's error
/// report with its causes, or the last line).
std::string summarize_stderr(std::string_view bytes, std::string_view fallback);

}  // namespace osprey::launcher
