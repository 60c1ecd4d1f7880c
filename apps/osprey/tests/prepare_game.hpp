#pragma once

// The record of osprey-test-prepare beyond known_game.hpp's fields.

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::uint32_t TEST_GAME_FRAME_LIMIT = 0x548960;
/// The workspace folder: the supported game's serial, whatever the disc.
inline constexpr const char* WORKSPACE_SERIAL = "SLUS_208.27";
/// The record's runtime bindings: functions of minimal_ps2_elf()'s code,
/// which the whole-road test's Ghidra function list names.
inline constexpr std::array<std::string_view, 2> TEST_GAME_BINDINGS = {"scePadRead@0x00100010",
                                                                       "sceCdRead@0x00100020"};
