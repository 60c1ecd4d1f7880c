#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "commands.hpp"

namespace CLI {
class App;
}

namespace osprey::cli {

/// The argument definition: CLI11's App for "osprey" with its subcommands.
using Cli = CLI::App;

struct ConfigArgs {};
struct InspectArgs {
  std::optional<std::filesystem::path> iso;
  bool json = false;
};
struct PrepareArgs {
  std::optional<std::filesystem::path> iso;
  PrepareStep until = PrepareStep::Build;
};
struct DoctorArgs {
  std::optional<std::filesystem::path> iso;
  bool json = false;
};
struct RunArgs {
  std::optional<std::filesystem::path> iso;
};
/// The parsed subcommand with its arguments.
using CliCommand = std::variant<ConfigArgs, InspectArgs, PrepareArgs, DoctorArgs, RunArgs>;

/// An ending decided by the argument parser alone: help, version or an
/// argument error, with what goes to each stream.
struct CliExit {
  int code = 0;
  std::string out;
  std::string err;
};

/// A fresh argument definition.
std::unique_ptr<Cli> build_cli();

/// Parses the arguments (the program name first) against a fresh definition.
std::variant<CliCommand, CliExit> parse_cli(std::span<const std::string> args);

/// The name of a step as `--until` takes it.
std::string_view step_name(PrepareStep step);

}  // namespace osprey::cli
