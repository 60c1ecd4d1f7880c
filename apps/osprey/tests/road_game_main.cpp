// osprey-test-road: the console program with one known game, the whole-road
// test's R5900 program on the synthetic disc, with one runtime binding:
// guest_print bound to the runtime's puts.

#include "r5900_game_program.hpp"
#include "road_game.hpp"

int main(int argc, char** argv) {
  return osprey::cli::testing::run_with_r5900_game(argc, argv, "osprey-test-road", OSPREY_R5900_ROAD_ELF,
                                                   OSPREY_R5900_ROAD_NM, {{ROAD_RUNTIME_STUB, ROAD_BOUND_FUNCTION}});
}
