#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "osprey/iso/game.hpp"

namespace osprey::funcs {

constexpr bool contains(iso::AddrRange range, std::uint32_t address) {
  return address >= range.start && address < range.end;
}

/// Whether `address` lies in one of the sorted, possibly overlapping ranges.
inline bool in_any(std::span<const iso::AddrRange> sorted, std::uint32_t address) {
  // Ranges may overlap, so the candidates are all those starting at or below
  // the address; the layout holds a handful of blocks.
  for (const iso::AddrRange& r : sorted) {
    if (r.start > address) break;
    if (address < r.end) return true;
  }
  return false;
}

/// The smallest start among the sorted ranges that is above `address`, if any.
inline std::optional<std::uint32_t> next_start_above(std::span<const iso::AddrRange> sorted, std::uint32_t address) {
  const auto it = std::ranges::upper_bound(sorted, address, {}, &iso::AddrRange::start);
  if (it == sorted.end()) return std::nullopt;
  return it->start;
}

}  // namespace osprey::funcs
