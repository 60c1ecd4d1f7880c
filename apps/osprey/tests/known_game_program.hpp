#pragma once

// The entry of the test-only builds of the console program: the real program
// with the synthetic disc's record as its only known game.

#include <string>
#include <vector>

#include "app.hpp"
#include "known_game.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/elf_builder.hpp"

namespace osprey::cli::testing {

/// The synthetic disc's record; its digest is that of the builder the tests use.
inline iso::KnownGame test_known_game() {
  static const std::string digest = sha1_hex(osprey::testing::minimal_ps2_elf());
  iso::KnownGame game;
  game.title = TEST_GAME_TITLE;
  game.region = TEST_GAME_REGION;
  game.serial = TEST_GAME_SERIAL;
  game.boot2 = TEST_GAME_BOOT2;
  game.version = TEST_GAME_VERSION;
  game.elf_sha1 = digest;
  return game;
}

/// Runs the console program with `game` as the table of known games.
inline int run_with_known_game(int argc, char** argv, iso::KnownGame game) {
  platform::init_console_process();
  const std::vector<iso::KnownGame> games{std::move(game)};
  return osprey_main(platform::command_line_args(argc, argv), games);
}

}  // namespace osprey::cli::testing
