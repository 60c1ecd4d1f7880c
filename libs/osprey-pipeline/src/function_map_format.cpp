/*
 * Takes map rows apart from the right, so the name in front may hold commas but the three fields
 * after it may not. Names bound for a row have their commas turned into semicolons.
 */
#include "osprey/pipeline/function_map_format.hpp"

#include <algorithm>

#include "osprey/core/numbers.hpp"

namespace osprey::pipeline {

std::optional<std::array<std::string_view, 4>> split_map_row(std::string_view line) {
  std::array<std::string_view, 4> fields;
  // "a,b,0x10,0x20,x" gives "a,b", "0x10", "0x20" and "x", each a view into the caller's line.
  for (std::size_t i = 3; i > 0; --i) {
    const std::size_t comma = line.rfind(',');
    if (comma == std::string_view::npos) return std::nullopt;
    fields[i] = line.substr(comma + 1);
    line = line.substr(0, comma);
  }
  fields[0] = line;
  return fields;
}

std::optional<MapRowRange> read_map_row_range(std::string_view line) {
  const auto fields = split_map_row(line);
  if (!fields) return std::nullopt;
  // Addresses are hexadecimal, with or without "0x".
  const auto address = [](std::string_view field) {
    if (field.starts_with("0x")) field.remove_prefix(2);
    return parse_u32_digits(field, 16);
  };
  const auto start = address((*fields)[1]);
  const auto end = address((*fields)[2]);
  if (!start || !end) return std::nullopt;
  return MapRowRange{(*fields)[0], *start, *end};
}

std::string map_row_name(std::string_view name) {
  std::string written(name);
  std::ranges::replace(written, ',', ';');
  return written;
}

}  // namespace osprey::pipeline
