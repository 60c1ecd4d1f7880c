#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "osprey/core/error.hpp"
#include "osprey/iso/game.hpp"

namespace osprey::cli {

/// The build identity logged at the start of every run.
inline constexpr std::string_view BUILD_ID = "OSPREY-BUILD-ID:dev;";

/// Parses the arguments and runs one subcommand's handler with `games` as
/// the known games. Help, version and argument errors are written here and
/// give their exit code; a handler's error is returned for the report.
Result<ExitCode> cli_main(std::span<const std::string> args, std::span<const iso::KnownGame> games);

/// The whole program: logging, the build event, cli_main, and the exit code
/// (the handler's, or 1 after the error report on standard error).
int osprey_main(std::vector<std::string> args, std::span<const iso::KnownGame> games);

}  // namespace osprey::cli
