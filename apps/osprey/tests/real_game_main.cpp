// osprey-test-real-game: the console program with one known game, a disc
// whose boot executable is the R5900 game program of the test support
// (tests/support/r5900/game.c), built with the tests.

#include <cstdio>
#include <string>

#include "known_game_program.hpp"
#include "osprey/core/file_text.hpp"
#include "osprey/platform/env.hpp"

int main(int argc, char** argv) {
  using namespace osprey::cli::testing;
  const auto elf = osprey::read_file_bytes(osprey::platform::path_from_utf8(OSPREY_R5900_GAME_ELF));
  if (!elf) {
    std::fprintf(stderr, "osprey-test-real-game: cannot read %s\n", OSPREY_R5900_GAME_ELF);
    return 101;
  }
  const std::string digest = osprey::sha1_hex({reinterpret_cast<const std::uint8_t*>(elf->data()), elf->size()});
  osprey::iso::KnownGame game = test_known_game();
  game.elf_sha1 = digest;
  return run_with_known_game(argc, argv, std::move(game));
}
