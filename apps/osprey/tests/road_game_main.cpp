// osprey-test-road: the console program with one known game, the whole-road
// test's R5900 program on the synthetic disc (without its symbols, as a disc
// holds it): its digest, its code layout (the .text section) and one runtime
// binding, guest_print bound to the runtime's puts, taken from the built
// program and its symbol listing when the program starts.

#include <algorithm>
#include <array>
#include <cstdio>

#include <fmt/format.h>

#include "known_game_program.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/testing/r5900_symbols.hpp"
#include "road_game.hpp"

int main(int argc, char** argv) {
  using namespace osprey;
  const auto bytes = read_file_bytes(platform::path_from_utf8(OSPREY_R5900_ROAD_ELF));
  const auto nm = read_file_bytes(platform::path_from_utf8(OSPREY_R5900_ROAD_NM));
  if (!bytes || !nm) {
    std::fputs("osprey-test-road: the R5900 road program is not built\n", stderr);
    return 1;
  }
  const auto elf = elf::read_boot_elf({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!elf) {
    std::fputs("osprey-test-road: the R5900 road program is not a PS2 executable\n", stderr);
    return 1;
  }
  const auto text = std::ranges::find(elf->sections, ".text", &elf::ElfSection::name);
  if (text == elf->sections.end()) {
    std::fputs("osprey-test-road: the R5900 road program has no .text section\n", stderr);
    return 1;
  }
  const auto& bound = testing::r5900_function(testing::r5900_functions(*nm), ROAD_BOUND_FUNCTION);
  static const std::string binding = fmt::format("{}@0x{:08X}", ROAD_RUNTIME_STUB, bound.start);
  static const std::array<std::string_view, 1> bindings = {binding};
  static const std::string digest = elf->sha1;

  iso::KnownGame game = cli::testing::test_known_game();
  game.elf_sha1 = digest;
  game.layout.code = {text->addr, text->addr + text->size};
  game.bindings = bindings;
  return cli::testing::run_with_known_game(argc, argv, std::move(game));
}
