#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/reports.hpp"
#include "osprey/core/error.hpp"
#include "settings/config.hpp"

namespace osprey::launcher {

Result<std::vector<Check>> run_doctor(const std::filesystem::path& program, const Config& config, const Dirs& dirs);
Result<Disc> run_inspect(const std::filesystem::path& program, const Config& config, const Dirs& dirs,
                         std::string_view iso);

/// One line for the user from a child's standard error (osprey's error
/// report with its causes, or the last line).
std::string summarize_stderr(std::string_view bytes, std::string_view fallback);

}  // namespace osprey::launcher
