/*
 * Splits a row into four fields from the right, so that extra commas stay in the first:
 * "a,b,1,2,3" gives "a,b", 1, 2 and 3. Fewer than three commas give none.
 */
#include "osprey/pipeline/function_map_format.hpp"

#include <algorithm>

namespace osprey::pipeline {

std::optional<std::array<std::string_view, 4>> split_map_row(std::string_view line) {
  std::array<std::string_view, 4> fields;
  for (std::size_t i = 3; i > 0; --i) {
    const std::size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) return std::nullopt;
    fields[i] = line.substr(comma + 1);
    line = line.substr(0, comma);
  }
  fields[0] = line;
  return fields;
}

std::string map_row_name(std::string_view name) {
  std::string written(name);
  std::ranges::replace(written, ',', ';');
  return written;
}

}  // namespace osprey::pipeline
