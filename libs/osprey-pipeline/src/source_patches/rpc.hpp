#pragma once

// RPC between the EE and the IOP: EE-side servers reachable from IOP modules, RPC traces.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> RPC{};

}  // namespace osprey::pipeline::source_patches
