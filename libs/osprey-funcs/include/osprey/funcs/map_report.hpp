#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "osprey/iso/game.hpp"

namespace osprey::funcs {

/// How discovery found a function, most trusted first.
enum class DiscoveryKind { pointer_table, jal, address_pair, data_pointer, prologue };

/// The kind's name, as the report writes it.
std::string_view kind_name(DiscoveryKind kind);

/// One end correction of a row.
struct Clamp {
  std::uint32_t start = 0;
  std::uint32_t old_end = 0;
  std::uint32_t new_end = 0;

  bool operator==(const Clamp&) const = default;
};

/// The longest row of the final map.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t length = 0;

  bool operator==(const Span&) const = default;
};

/// The map builder's account of what it corrected, dropped and added.
struct MapReport {
  std::uint64_t rows_in = 0;
  std::uint64_t dropped_unaligned = 0;
  std::uint64_t dropped_outside_code = 0;
  std::uint64_t dropped_in_no_code = 0;
  std::uint64_t dropped_duplicates = 0;
  std::vector<Clamp> hole_clamps;      ///< rows whose range held too large a hole
  std::vector<Clamp> boundary_clamps;  ///< rows that ran into data or past the code
  std::vector<iso::AddrRange> no_code; ///< sorted
  std::vector<std::uint32_t> table_targets_in_no_code;
  std::map<DiscoveryKind, std::uint64_t> added;  ///< only kinds that added something
  std::uint64_t inside_existing = 0;
  std::uint64_t rejected = 0;
  std::uint64_t total = 0;
  Span largest_span;
};

}  // namespace osprey::funcs
