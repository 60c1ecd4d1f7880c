#pragma once

// IOP modules and threads: usbd and mcserv not started, mcserv from a buffer, IOP kernel traces.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> IOP_MODULES{};

}  // namespace osprey::pipeline::source_patches
