#pragma once

// The row format of a function list: Ghidra's ghidra-functions.csv and the
// map stage's functions.csv, which the recompiler and the runtime bindings
// check read. Every reader and the writer use these.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace osprey::pipeline {

/// The first line of both files.
inline constexpr std::string_view FUNCTION_MAP_HEADER = "Name,Start,End,Size";

/// Splits a row at its last three commas: the name (commas and all), start,
/// end and size; none when the row has fewer than three commas.
std::optional<std::array<std::string_view, 4>> split_map_row(std::string_view line);

/// A row's fields that say where its function lies.
struct MapRowRange {
  std::string_view name;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

/// The name, start and end of a row split by split_map_row, the addresses
/// in hexadecimal after an optional "0x"; none when either is not a 32-bit number.
std::optional<MapRowRange> read_map_row_range(std::string_view line);

/// The name as functions.csv holds it. The recompiler splits each row at its
/// first commas and silently skips a row it then cannot read, so a name with
/// commas (Ghidra writes demangled names such as top<int, int>) would lose its
/// function. Each comma becomes ';': the recompiler makes every character
/// outside [A-Za-z0-9_] a '_' in the generated names, so they stay the same.
std::string map_row_name(std::string_view name);

}  // namespace osprey::pipeline
