/*
 * Parses unsigned integers strictly: after one optional plus sign the whole text must be digits of
 * the given base, and any failure gives an empty result. The 32-bit parser runs the 64-bit one and
 * then checks the range.
 */
#include "osprey/core/numbers.hpp"

namespace osprey {

std::optional<std::uint64_t> parse_u64_digits(std::string_view text, unsigned base) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    // Starting at `base` makes any character that is neither digit nor letter fail the check
    // below.
    unsigned digit = base;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'Z') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    }
    if (digit >= base) return std::nullopt;
    // Tests for overflow before multiplying. In base 10, 1844674407370955161 may still take a
    // final 5 but not a 6.
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::optional<std::uint32_t> parse_u32_digits(std::string_view text, unsigned base) {
  const auto value = parse_u64_digits(text, base);
  if (!value || *value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace osprey
