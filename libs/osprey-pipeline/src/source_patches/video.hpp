#pragma once

// Video output: display settings, frame limit, FPS counter, debug panel, frame dumps and statistics.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> VIDEO{};

}  // namespace osprey::pipeline::source_patches
