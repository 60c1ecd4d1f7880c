/*
 * Builds the command that starts the game, without starting it. The frame-rate setting and the
 * game's address become extra variables, which the caller puts in the start record for the command
 * to add to the inherited environment.
 */
#include "game_command.hpp"

#include <fmt/format.h>

#include "osprey/core/absolute_path.hpp"
#include "osprey/core/ascii.hpp"
#include "osprey/platform/env.hpp"
#include "osprey_game_interface.h"

namespace osprey::cli {

std::optional<std::string> frame_rate_setting() {
  auto rate = platform::get_env_os(game_env::FRAME_RATE);
  if (!rate) return std::nullopt;
  return platform::os_to_utf8(*rate);
}

EnvVars frame_limit_env(const std::optional<std::string>& frame_rate, std::optional<std::uint32_t> address) {
  // An empty result adds nothing to the environment. " 60 " passes after trimming; "60.0" does
  // not.
  if (!frame_rate || !address || trim_ascii(*frame_rate) != game_env::FRAME_RATE_60) return {};
  // The address is hex without a prefix: 0x1a2b3c becomes "1a2b3c".
  return {{std::string(game_env::FRAME_LIMIT_ADDR), fmt::format("{:x}", *address)},
          {std::string(game_env::FRAME_LIMIT), std::string(game_env::FRAME_LIMIT_60)}};
}

platform::Command game_command(const GameStart& start) {
  namespace option = game_options;
  // The game runs in another folder, where a relative path would point elsewhere.
  auto utf8 = [](const std::filesystem::path& path) { return platform::path_to_utf8(absolute_path(path)); };
  platform::Command command;
  command.program = absolute_path(start.exe);
  command.args = {std::string(option::ELF),      utf8(start.elf),
                  std::string(option::CD_IMAGE), utf8(start.iso),
                  std::string(option::MC_ROOT),  utf8(start.memcards),
                  std::string(option::TITLE),    fmt::format("{} | {}", option::DEFAULT_TITLE, start.title)};
  command.cwd = command.program.parent_path();
  if (!start.env.empty()) {
    // Starts from a copy of the current variables, so a name already present takes the new value
    // and the others stay.
    platform::Environment env = platform::Environment::current();
    for (const auto& [name, value] : start.env) env.set(name, value);
    command.env = std::move(env);
  }
  return command;
}

}  // namespace osprey::cli
