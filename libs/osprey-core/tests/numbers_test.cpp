/*
 * Feeds each text of one table to the 64-bit and the 32-bit digit parser and compares both
 * results. The two differ just where the value needs more than 32 bits: 4294967296 is 2^32, so the
 * first gives it and the second gives nothing.
 */
#include "osprey/core/numbers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace osprey {
namespace {

// One leading plus is accepted, but a plus alone is not. In base 16 the text 0x10 is refused,
// because x is not a digit.
TEST(Numbers, DigitsOnlyAndNoOverflow) {
  struct Case {
    std::string_view text;
    unsigned base;
    std::optional<std::uint64_t> u64;
    std::optional<std::uint32_t> u32;
  };
  const Case cases[] = {
      {"0", 10, 0, 0},
      {"+42", 10, 42, 42},
      {"007", 10, 7, 7},
      {"4294967295", 10, 4294967295u, 4294967295u},
      {"4294967296", 10, 4294967296u, std::nullopt},
      {"18446744073709551615", 10, UINT64_MAX, std::nullopt},
      {"18446744073709551616", 10, std::nullopt, std::nullopt},
      {"99999999999999999999", 10, std::nullopt, std::nullopt},
      {"FFFFFFFFFFFFFFFF", 16, UINT64_MAX, std::nullopt},
      {"10000000000000000", 16, std::nullopt, std::nullopt},
      {"dEaDbEeF", 16, 0xDEADBEEFu, 0xDEADBEEFu},
      {"1a", 10, std::nullopt, std::nullopt},
      {"", 10, std::nullopt, std::nullopt},
      {"+", 10, std::nullopt, std::nullopt},
      {"-1", 10, std::nullopt, std::nullopt},
      {" 1", 10, std::nullopt, std::nullopt},
      {"0x10", 16, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_u64_digits(c.text, c.base), c.u64) << c.text;
    EXPECT_EQ(parse_u32_digits(c.text, c.base), c.u32) << c.text;
  }
}

}  // namespace
}  // namespace osprey
