/*
 * Builds the patch table at compile time by copying the patches out of the numbered list and
 * dropping their numbers, then publishes it as SOURCE_PATCHES.
 */
#include "osprey/pipeline/source_patch.hpp"
#include "source_patches/index.hpp"

namespace osprey::pipeline {
namespace {

// Copies position by position, so the order of NUMBERED becomes the order of application; the
// entry numbers play no part in it. The array takes its size from NUMBERED, so a new entry needs
// no change here.
consteval auto strip_numbers() {
  std::array<SourcePatch, source_patches::NUMBERED.size()> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = source_patches::NUMBERED[i].patch;
  return table;
}

// A named constant with static storage is needed because the span below only refers to the
// elements and does not own them.
constexpr auto TABLE = strip_numbers();

}  // namespace

// Constant initialization makes the table usable from static initializers elsewhere, before any
// dynamic initialization has run.
constinit const std::span<const SourcePatch> SOURCE_PATCHES{TABLE};

}  // namespace osprey::pipeline
