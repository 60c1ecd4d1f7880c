#pragma once

// The layout of the data folder, which the console program, the game it
// starts and the launcher all use.

#include <filesystem>
#include <string_view>

#include "osprey/platform/env.hpp"

namespace osprey {

/// The logs of the game's runs and the launcher's.
inline std::filesystem::path logs_dir(const std::filesystem::path& data_dir) { return data_dir / "logs"; }

/// A game's memory cards, by its serial.
inline std::filesystem::path memcards_dir(const std::filesystem::path& data_dir, std::string_view serial) {
  return data_dir / "memcards" / platform::path_from_utf8(serial);
}

}  // namespace osprey
