#pragma once

// How `run` starts the built game: its command line, working folder and the
// variables added to its environment, in the form that the runtime host
// defines (osprey_game_interface.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "osprey/platform/process.hpp"

namespace osprey::cli {

/// Environment variables as (name, value) pairs, in the order they are set.
using EnvVars = std::vector<std::pair<std::string, std::string>>;

/// What the game is started with.
struct GameStart {
  std::filesystem::path exe;
  /// The extracted boot executable.
  std::filesystem::path elf;
  std::filesystem::path iso;
  std::filesystem::path memcards;
  /// The supported game's title, the end of the window's.
  std::string title;
  /// Added to the environment that the game inherits.
  EnvVars env;
};

/// The frame-rate setting (OSPREY_FRAME_RATE) as UTF-8: none when it is
/// unset or not valid Unicode.
std::optional<std::string> frame_rate_setting();

/// The frame-limit variables for a frame-rate setting and the game's
/// frame-limit address: only "60", with white space around it, sets them.
EnvVars frame_limit_env(const std::optional<std::string>& frame_rate, std::optional<std::uint32_t> address);

/// The game's command. Every path in it is absolute, since the game runs in
/// the executable's folder; the environment is inherited, with `env` added.
platform::Command game_command(const GameStart& start);

}  // namespace osprey::cli
