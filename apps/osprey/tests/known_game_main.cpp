// osprey-test-known: the console program with one known game, the synthetic
// disc of the inspect tests, instead of the supported game's record.

#include "known_game_program.hpp"

int main(int argc, char** argv) {
  using namespace osprey::cli::testing;
  return run_with_known_game(argc, argv, test_known_game());
}
