#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace osprey {

/// An unsigned 64-bit number written as an optional '+' and one or more
/// digits of the base (10 or 16, either letter case), nothing else: no
/// white space, no prefix. Leading zeros are fine while the value fits.
std::optional<std::uint64_t> parse_u64_digits(std::string_view text, unsigned base);

/// The same for an unsigned 32-bit number.
std::optional<std::uint32_t> parse_u32_digits(std::string_view text, unsigned base);

}  // namespace osprey
