// osprey-test-known: the console program with one known game, the synthetic
// disc of the inspect tests, instead of the supported game's record. Its
// digest is computed from the same builder the tests use.

#include <string>
#include <vector>

#include "app.hpp"
#include "known_game.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/elf_builder.hpp"

int main(int argc, char** argv) {
  osprey::platform::init_console_process();
  static const std::string digest = osprey::sha1_hex(osprey::testing::minimal_ps2_elf());
  osprey::iso::KnownGame game;
  game.title = TEST_GAME_TITLE;
  game.region = TEST_GAME_REGION;
  game.serial = TEST_GAME_SERIAL;
  game.boot2 = TEST_GAME_BOOT2;
  game.version = TEST_GAME_VERSION;
  game.elf_sha1 = digest;
  const std::vector<osprey::iso::KnownGame> games{game};
  return osprey::cli::osprey_main(osprey::platform::command_line_args(argc, argv), games);
}
