#pragma once

// The record of osprey-test-road beyond known_game.hpp's fields: the
// whole-road program (tests/support/r5900/road.c) and its binding.

#include <string_view>

/// The program's function that the record binds to the runtime's puts stub.
inline constexpr std::string_view ROAD_BOUND_FUNCTION = "guest_print";
inline constexpr std::string_view ROAD_RUNTIME_STUB = "puts";
