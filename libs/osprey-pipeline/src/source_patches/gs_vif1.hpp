#pragma once

// GS CPU backend and VIF1: line doubling of interlaced frame mode, SSE texel filter, inline floor, traces.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> GS_VIF1{};

}  // namespace osprey::pipeline::source_patches
