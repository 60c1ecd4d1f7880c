// osprey-test-real-game: the console program with one known game, the
// real-game test's R5900 program (tests/support/r5900/game.c) on the
// synthetic disc, whose record binds guest_puts and guest_exit to the
// runtime's puts and exit.

#include "r5900_game_program.hpp"

int main(int argc, char** argv) {
  return osprey::cli::testing::run_with_r5900_game(argc, argv, "osprey-test-real-game", OSPREY_R5900_GAME_ELF,
                                                   OSPREY_R5900_GAME_NM,
                                                   {{"puts", "guest_puts"}, {"exit", "guest_exit"}});
}
