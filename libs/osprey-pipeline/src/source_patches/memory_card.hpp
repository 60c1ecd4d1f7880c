#pragma once

// Memory card: MCSERV versions, GetDir from the host folder, changed-card report, creation order.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> MEMORY_CARD{};

}  // namespace osprey::pipeline::source_patches
