#pragma once

#include <span>
#include <vector>

#include "osprey/core/error.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/funcs/function_list.hpp"
#include "osprey/funcs/map_report.hpp"
#include "osprey/iso/game.hpp"

namespace osprey::funcs {

/// Rows with a length of more than this many bytes beyond their size hold a
/// stray range, and are cut back.
inline constexpr std::uint32_t MAX_HOLE = 4096;

/// The cleaned and completed function map.
struct FunctionMap {
  std::vector<MapRow> rows;  ///< sorted by start, starts unique
  MapReport report;
};

/// Cleans Ghidra's rows with the game's code layout (drops rows that cannot
/// be entries, cuts ends at data and at the next function), adds what
/// discovery finds and totals the result. Fails, after all the work, when a
/// constructor of the layout's table lies in a block the layout marks as data.
Result<FunctionMap> refine_function_map(std::vector<MapRow> rows, const elf::BootElf& elf,
                                        const iso::CodeLayout& layout);

/// The merged ranges of the rows: sorted by start, touching ranges joined.
std::vector<iso::AddrRange> merge_ranges(std::vector<iso::AddrRange> ranges);

}  // namespace osprey::funcs
