// The launcher's JSON readers on any text: the settings file, the window
// placement, and osprey's disc report and PC checks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/reports.hpp"
#include "osprey/core/utf8.hpp"
#include "settings/config.hpp"
#include "settings/window_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto node = osprey::launcher::parse_json(text)) {
    if (auto config = osprey::launcher::config_from_json(*node)) {
      (void)osprey::launcher::config_file_text(*config);
      (void)osprey::launcher::graphics_env(config->graphics);
    }
  } else {
    // A parse failure goes into a reply to the page, which must be valid UTF-8.
    for (const auto& part : node.error().chain()) {
      if (!osprey::is_valid_utf8(part)) __builtin_trap();
    }
  }
  if (auto placement = osprey::launcher::parse_placement(text)) (void)osprey::launcher::placement_json(*placement);
  if (auto disc = osprey::launcher::parse_disc_report(text)) (void)osprey::launcher::disc_to_json(*disc).dump();
  if (auto checks = osprey::launcher::parse_checks(text)) (void)osprey::launcher::checks_to_json(*checks).dump();
  return 0;
}
