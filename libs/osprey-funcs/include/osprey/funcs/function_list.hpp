#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "osprey/core/error.hpp"

namespace osprey::funcs {

/// One function of the map. Nothing ties the numbers together on reading:
/// the map builder settles rows whose range and size disagree.
struct MapRow {
  std::string name;         ///< may be empty or hold commas
  std::uint32_t start = 0;  ///< first instruction
  std::uint32_t end = 0;    ///< just past the function
  std::uint32_t size = 0;   ///< bytes

  bool operator==(const MapRow&) const = default;
};

/// Why a function list cannot be read.
struct FunctionMapError {
  struct Empty {};
  struct Header {
    std::string text;  ///< the trimmed first line
  };
  struct Line {
    std::uint64_t line = 0;  ///< 1-based file line, blank lines counted
    std::string_view what;   ///< one of the fixed texts below
    std::string text;        ///< the trimmed line
  };
  std::variant<Empty, Header, Line> detail;

  std::string message() const;
  Error to_error() const { return Error(message()); }
};

/// The fixed texts of FunctionMapError::Line, in the order the checks run.
inline constexpr std::string_view EXPECTED_FOUR_FIELDS = "expected four fields";
inline constexpr std::string_view BAD_START = "bad start address";
inline constexpr std::string_view BAD_END = "bad end address";
inline constexpr std::string_view BAD_SIZE = "bad size";

/// Reads the text of a Name,Start,End,Size function list (already UTF-8) into
/// rows in file order, or gives the first fault. Keeps no reference to the text.
std::expected<std::vector<MapRow>, FunctionMapError> parse_function_list(std::string_view text);

/// A trimmed hexadecimal number with one optional 0x or 0X prefix.
std::optional<std::uint32_t> parse_hex_u32(std::string_view text);
/// Hexadecimal digits after an optional '+', nothing else, untrimmed; leading
/// zeros are fine as long as the value fits in 32 bits.
std::optional<std::uint32_t> parse_hex_digits(std::string_view text);
/// Decimal digits after an optional '+', nothing else, untrimmed.
std::optional<std::uint32_t> parse_decimal_u32(std::string_view text);

}  // namespace osprey::funcs
