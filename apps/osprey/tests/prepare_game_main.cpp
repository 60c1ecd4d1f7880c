// osprey-test-prepare: the console program with one known game, the synthetic
// disc of the prepare and run tests, whose record also carries a frame-limit
// address, a code layout around the synthetic boot executable's code and
// runtime bindings inside it.

#include <string>
#include <vector>

#include "app.hpp"
#include "known_game.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "prepare_game.hpp"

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
  game.layout.code = {0x100000, 0x100100};
  game.bindings = TEST_GAME_BINDINGS;
  game.frame_limit = TEST_GAME_FRAME_LIMIT;
  const std::vector<osprey::iso::KnownGame> games{game};
  return osprey::cli::osprey_main(osprey::platform::command_line_args(argc, argv), games);
}
