#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"

namespace osprey::cli::testing {

/// The built console program.
std::filesystem::path osprey_exe();

/// What a finished run left behind.
using Outcome = osprey::testing::Captured;
using osprey::testing::lines_of;

/// This process's environment without the variables that steer osprey
/// (OSPREY_*, LOG_FILTER, NO_COLOR), so each test sets only what it needs.
platform::Environment clean_env();

/// The path in UTF-8 with the platform's own separators, as a user would
/// put it in a variable.
std::string native_text(const std::filesystem::path& path);

/// Runs the program to its end in `env`, capturing both streams.
Outcome run_program(const std::filesystem::path& program, std::vector<std::string> args, platform::Environment env);

/// Runs osprey in a clean environment plus `vars`.
Outcome run_osprey(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& vars = {});

}  // namespace osprey::cli::testing
