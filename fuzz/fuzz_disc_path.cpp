// A disc path through the extraction's safety check: whatever it accepts
// must stay below the disc folder on either system.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "disc_path.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  (void)osprey::pipeline::printable_disc_path(path);
  const auto components = osprey::pipeline::safe_disc_path(path);
  if (!components) return 0;
  if (components->empty()) std::abort();
  for (std::string_view component : *components) {
    if (component.empty() || component == "." || component == "..") std::abort();
    if (component.find_first_of("/\\:") != std::string_view::npos) std::abort();
    if (component.back() == ' ' || component.back() == '.') std::abort();
    for (char c : component) {
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
  }
  return 0;
}
