#pragma once

// The game's disc: real sector numbers, three more CD calls, CD and file traces.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> DISC{};

}  // namespace osprey::pipeline::source_patches
