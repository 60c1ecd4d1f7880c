#pragma once

// EE scheduler: yield cost, dispatch interval, PCR0, DMAC handler draining, DECI2 answers, traces.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> EE_SCHEDULER{};

}  // namespace osprey::pipeline::source_patches
