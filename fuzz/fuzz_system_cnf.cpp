// SYSTEM.CNF's parser and the BOOT2 path on any text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "osprey/iso/disc.hpp"
#include "osprey/iso/game.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Text that the parser refuses ends the input here. What it accepts is tried against each
  // supported game, since the BOOT2 value can still be odd text after parsing.
  if (auto cnf = osprey::iso::parse_system_cnf(text)) {
    (void)osprey::iso::boot2_path(cnf->boot2);
    for (const auto& game : osprey::iso::SUPPORTED_GAMES) (void)osprey::iso::check_boot_path(*cnf, game);
  }
  return 0;
}
