#pragma once

// Pad input: the first gamepad drives port 0, the keyboard on request.

#include <array>

#include "source_patches/numbered_patch.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<NumberedPatch, 0> PAD{};

}  // namespace osprey::pipeline::source_patches
