#pragma once

#include "osprey/pipeline/source_patch.hpp"

namespace osprey::pipeline::source_patches {

/// An entry of one area's list with its place in the whole table.
struct NumberedPatch {
  int number;
  SourcePatch patch;
};

}  // namespace osprey::pipeline::source_patches
