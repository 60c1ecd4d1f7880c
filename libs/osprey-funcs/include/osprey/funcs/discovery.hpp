#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "osprey/funcs/function_list.hpp"
#include "osprey/funcs/map_report.hpp"
#include "osprey/iso/game.hpp"

namespace osprey::funcs {

/// The boot executable's flat memory image. Every read is bounds-checked: a
/// word outside the image is simply not there.
struct CodeImage {
  std::span<const std::uint8_t> bytes;
  std::uint32_t base = 0;

  /// The little-endian word at `address`, when all four bytes lie in the image.
  std::optional<std::uint32_t> word(std::uint64_t address) const;
};

/// A possible function start and how it was found.
struct Candidate {
  std::uint32_t address = 0;
  DiscoveryKind kind = DiscoveryKind::pointer_table;

  auto operator<=>(const Candidate&) const = default;
};

/// The candidates that the code in [start, end) points at: JAL targets and
/// addresses built by a LUI and an ORI or ADDIU on the same register.
void scan_code(const CodeImage& image, const iso::CodeLayout& layout, iso::AddrRange range,
               std::vector<Candidate>& candidates);

/// Adds the functions that Ghidra missed to `rows` (sorted by start, unique
/// starts), in rounds until a round adds nothing, and fills the report's
/// discovery fields. `covered` are the merged ranges of the Ghidra rows;
/// `layout.no_code` must be sorted.
void discover_functions(std::vector<MapRow>& rows, MapReport& report, std::span<const iso::AddrRange> covered,
                        const CodeImage& image, const iso::CodeLayout& layout);

}  // namespace osprey::funcs
