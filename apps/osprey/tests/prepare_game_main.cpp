// osprey-test-prepare: the console program with one known game, the synthetic
// disc of the prepare and run tests, whose record also carries a frame-limit
// address, a code layout around the synthetic boot executable's code and
// runtime bindings inside it.

#include "known_game_program.hpp"
#include "prepare_game.hpp"

int main(int argc, char** argv) {
  using namespace osprey::cli::testing;
  osprey::iso::KnownGame game = test_known_game();
  game.layout.code = {0x100000, 0x100100};
  game.bindings = TEST_GAME_BINDINGS;
  game.frame_limit = TEST_GAME_FRAME_LIMIT;
  return run_with_known_game(argc, argv, std::move(game));
}
