#pragma once

// Guest memory layout: kernel pools and stacks below 1 MiB, the main stack at the top of RAM.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> MEMORY_LAYOUT{};

}  // namespace osprey::pipeline::source_patches
