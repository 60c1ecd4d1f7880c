#pragma once

// The record of osprey-test-prepare beyond known_game.hpp's fields.

#include <cstdint>

inline constexpr std::uint32_t TEST_GAME_FRAME_LIMIT = 0x548960;
/// The workspace folder: the supported game's serial, whatever the disc.
inline constexpr const char* WORKSPACE_SERIAL = "SLUS_208.27";
