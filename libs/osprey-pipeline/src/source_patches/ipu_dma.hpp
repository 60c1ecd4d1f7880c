#pragma once

// IPU, DMA and I/O registers: a flat output FIFO and register store, IPU polling, toIPU last tag, traces.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> IPU_DMA{};

}  // namespace osprey::pipeline::source_patches
