#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "commands.hpp"
#include "exit_code.hpp"

namespace CLI {
class App;
}

namespace osprey::cli {

/// The argument definition: CLI11's App for "osprey" with its subcommands.
using Cli = CLI::App;

/// One row of the subcommand table: the name and help text, the arguments
/// it adds to its CLI11 subcommand, and its handler.
struct Subcommand {
  std::string_view name;
  std::string_view help;
  void (*add_options)(CLI::App& sub);
  Handler run;
};

/// Every subcommand, in the order of the help.
std::span<const Subcommand> subcommands();

/// The parsed subcommand: its row and the arguments taken out of the
/// matches (`games` left empty for the caller to fill in).
struct CliCommand {
  const Subcommand* subcommand = nullptr;
  CommandArgs args;
};

/// An ending decided by the argument parser alone: help, version or an
/// argument error, with what goes to each stream.
struct CliExit {
  ExitCode code = ExitCode::Success;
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
