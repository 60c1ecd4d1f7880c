#pragma once

#include <filesystem>
#include <optional>

#include <span>

#include "osprey/core/error.hpp"
#include "osprey/iso/game.hpp"

namespace osprey::cli {

/// The values of `prepare --until`, in step order.
enum class PrepareStep { Extract, Ghidra, Map, Recompile, Build };

/// The subcommand handlers. A handler that must end with an exit code other
/// than 0 or 1 (inspect and doctor: 2; run: the game's) ends the process
/// itself once its output is written.
Status config_command();
/// `games` is the table of known games (SUPPORTED_GAMES in the program).
Status inspect_command(const std::optional<std::filesystem::path>& iso, bool json,
                       std::span<const iso::KnownGame> games);
Status prepare_game(const std::optional<std::filesystem::path>& iso, PrepareStep until);
Status doctor_command(const std::optional<std::filesystem::path>& iso, bool json,
                      std::span<const iso::KnownGame> games);
Status run_game(const std::optional<std::filesystem::path>& iso);

}  // namespace osprey::cli
