// The stubs list of ghidra-config.toml, and the reading of functions.csv
// starts that the runtime bindings check does, on any text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "osprey/iso/game.hpp"
#include "osprey/pipeline/runtime_bindings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto stubs = osprey::pipeline::parse_stubs(text); !stubs) (void)stubs.error().message();
  (void)osprey::pipeline::unbound_bindings(osprey::pipeline::map_starts(text), osprey::iso::RUNTIME_BINDINGS);
  return 0;
}
