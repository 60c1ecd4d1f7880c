#pragma once

#include <filesystem>
#include <optional>
#include <span>

#include "exit_code.hpp"
#include "osprey/core/error.hpp"
#include "osprey/iso/game.hpp"

namespace osprey::cli {

/// The values of `prepare --until`, in step order.
enum class PrepareStep { Extract, Ghidra, Map, Recompile, Build };

/// What every subcommand handler is given: the parsed arguments (those the
/// subcommand does not take keep their defaults) and the known games.
struct CommandArgs {
  /// The ISO argument; `resolve_iso` falls back to `OSPREY_ISO`.
  std::optional<std::filesystem::path> iso;
  /// `--json` of `inspect` and `doctor`.
  bool json = false;
  /// `--until` of `prepare`.
  PrepareStep until = PrepareStep::Build;
  /// The table of known games (SUPPORTED_GAMES in the program).
  std::span<const iso::KnownGame> games;
};

/// A subcommand handler. It returns the exit code once its output is
/// written (2 for a disc or PC found unusable, the game's code for `run`),
/// or an error for the error report; it never ends the process itself.
using Handler = Result<ExitCode> (*)(const CommandArgs& args);

Result<ExitCode> config_command(const CommandArgs& args);
Result<ExitCode> inspect_command(const CommandArgs& args);
Result<ExitCode> prepare_game(const CommandArgs& args);
Result<ExitCode> doctor_command(const CommandArgs& args);
Result<ExitCode> run_game(const CommandArgs& args);

}  // namespace osprey::cli
