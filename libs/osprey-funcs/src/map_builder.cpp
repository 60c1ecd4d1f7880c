#include "osprey/funcs/map_builder.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "osprey/funcs/discovery.hpp"
#include "ranges.hpp"

namespace osprey::funcs {
namespace {

bool by_start_then_end(const iso::AddrRange& a, const iso::AddrRange& b) {
  return a.start != b.start ? a.start < b.start : a.end < b.end;
}

/// Steps 2 to 4: drops the rows that cannot be function entries.
void drop_bad_starts(std::vector<MapRow>& rows, MapReport& report, const iso::CodeLayout& layout) {
  std::erase_if(rows, [&](const MapRow& row) {
    if (row.start % 4 != 0) {
      ++report.dropped_unaligned;
      return true;
    }
    if (!contains(layout.code, row.start)) {
      ++report.dropped_outside_code;
      return true;
    }
    return false;
  });

  // Of rows sharing a start, the first in the file stays, whatever its range.
  std::ranges::stable_sort(rows, {}, &MapRow::start);
  const auto duplicates = std::ranges::unique(rows, {}, &MapRow::start);
  report.dropped_duplicates += static_cast<std::uint64_t>(duplicates.size());
  rows.erase(duplicates.begin(), duplicates.end());

  std::erase_if(rows, [&](const MapRow& row) {
    if (!in_any(report.no_code, row.start)) return false;
    ++report.dropped_in_no_code;
    return true;
  });
}

}  // namespace

std::vector<iso::AddrRange> merge_ranges(std::vector<iso::AddrRange> ranges) {
  std::ranges::sort(ranges, by_start_then_end);
  std::vector<iso::AddrRange> merged;
  for (const iso::AddrRange& r : ranges) {
    if (!merged.empty() && r.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, r.end);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

Result<FunctionMap> refine_function_map(std::vector<MapRow> rows, const elf::BootElf& elf,
                                        const iso::CodeLayout& layout) {
  FunctionMap map;
  MapReport& report = map.report;
  report.rows_in = rows.size();
  report.no_code = layout.no_code;
  std::ranges::sort(report.no_code, by_start_then_end);

  drop_bad_starts(rows, report, layout);

  // Ends. The limit of a row is the end of the code or the first data block
  // above its start; a row with a stray range of more than MAX_HOLE bytes
  // beyond its size is cut to the next row's start.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    MapRow& row = rows[i];
    std::uint32_t limit = layout.code.end;
    if (const auto block = next_start_above(report.no_code, row.start)) limit = std::min(limit, *block);
    if (row.end > limit) {
      report.boundary_clamps.push_back({row.start, row.end, limit});
      row.end = limit;
    }
    const std::uint32_t length = row.end >= row.start ? row.end - row.start : 0;
    const std::uint32_t excess = row.end >= row.start && length >= row.size ? length - row.size : 0;
    if (excess > MAX_HOLE) {
      // The next start may lie above the old end: the row then grows to it.
      const std::uint32_t cut = i + 1 < rows.size() ? std::min(limit, rows[i + 1].start) : limit;
      report.hole_clamps.push_back({row.start, row.end, cut});
      row.end = cut;
    }
    if (row.end <= row.start) row.end = row.start + 4;
    row.size = std::min(row.size, row.end - row.start);
  }

  std::vector<iso::AddrRange> spans;
  spans.reserve(rows.size());
  for (const MapRow& row : rows) spans.push_back({row.start, row.end});
  const std::vector<iso::AddrRange> covered = merge_ranges(std::move(spans));

  iso::CodeLayout sorted_layout = layout;
  sorted_layout.no_code = report.no_code;
  discover_functions(rows, report, covered, CodeImage{elf.image, elf.base}, sorted_layout);

  report.total = rows.size();
  for (const MapRow& row : rows) {
    const std::uint32_t length = row.end > row.start ? row.end - row.start : 0;
    // On equal lengths the later row wins.
    if (length >= report.largest_span.length) report.largest_span = {row.start, length};
  }

  if (!report.table_targets_in_no_code.empty()) {
    return fail("the constructor at {:#x} lies in a block marked as non-code; the game's code layout (game) is wrong",
                report.table_targets_in_no_code.front());
  }
  map.rows = std::move(rows);
  return map;
}

}  // namespace osprey::funcs
