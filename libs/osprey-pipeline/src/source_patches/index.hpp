#pragma once

// The whole patch table, joined from the area lists in table order. Every
// entry carries its number; the join sorts by it and the compiler checks
// that no number repeats.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "source_patches/disc.hpp"
#include "source_patches/ee_scheduler.hpp"
#include "source_patches/gs_vif1.hpp"
#include "source_patches/iop_modules.hpp"
#include "source_patches/ipu_dma.hpp"
#include "source_patches/memory_card.hpp"
#include "source_patches/memory_layout.hpp"
#include "source_patches/numbered_patch.hpp"
#include "source_patches/pad.hpp"
#include "source_patches/rpc.hpp"
#include "source_patches/video.hpp"

namespace osprey::pipeline::source_patches {

inline constexpr std::array<std::span<const NumberedPatch>, 10> AREAS{{
    MEMORY_LAYOUT, DISC, IOP_MODULES, RPC, IPU_DMA, EE_SCHEDULER, VIDEO, GS_VIF1, MEMORY_CARD, PAD,
}};

consteval std::size_t entry_count() {
  std::size_t n = 0;
  for (const auto area : AREAS) n += area.size();
  return n;
}

consteval std::array<NumberedPatch, entry_count()> join_areas() {
  std::array<NumberedPatch, entry_count()> all{};
  std::size_t at = 0;
  for (const auto area : AREAS) {
    for (const NumberedPatch& entry : area) all[at++] = entry;
  }
  std::ranges::sort(all, {}, &NumberedPatch::number);
  return all;
}

/// Every entry with its number, in table order.
inline constexpr auto NUMBERED = join_areas();

consteval bool numbers_unique() {
  for (std::size_t i = 1; i < NUMBERED.size(); ++i) {
    if (NUMBERED[i - 1].number == NUMBERED[i].number) return false;
  }
  return true;
}
static_assert(numbers_unique(), "two entries of the patch table share a number");

}  // namespace osprey::pipeline::source_patches
