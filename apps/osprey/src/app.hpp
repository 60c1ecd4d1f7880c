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

/// Runs the parsed subcommand's handler.
Status dispatch(const CliCommand& command, std::span<const iso::KnownGame> games);

/// Parses the arguments and runs one subcommand. Help, version and argument
/// errors end the process here with their exit code.
Status cli_main(std::span<const std::string> args, std::span<const iso::KnownGame> games);

/// The whole program: logging, the build event, cli_main, and the exit code
/// (0, or 1 after the error report on standard error).
int osprey_main(std::vector<std::string> args, std::span<const iso::KnownGame> games);

}  // namespace osprey::cli
