#pragma once

// The game that osprey-test-known recognises: the synthetic disc of the
// inspect tests, whose boot executable is testing::minimal_ps2_elf().

inline constexpr const char* TEST_GAME_TITLE = "Test Game";
inline constexpr const char* TEST_GAME_REGION = "Europe";
inline constexpr const char* TEST_GAME_SERIAL = "TEST_000.01";
inline constexpr const char* TEST_GAME_BOOT2 = "cdrom0:\\TEST_000.01;1";
inline constexpr const char* TEST_GAME_VERSION = "1.00";
