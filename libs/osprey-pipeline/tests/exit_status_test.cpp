/*
 * Checks that exit_status_text prints codes up to 0x7FFFFFFF in decimal and codes with the top bit
 * set in lowercase hex.
 */
#include "osprey/pipeline/exit_status.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace osprey::pipeline {
namespace {

// The table holds unsigned codes; the cast to int makes 0xC0000005 negative before the call.
TEST(ExitStatusText, DecimalUnlessTheTopBitIsSet) {
  const struct {
    std::uint32_t code;
    std::string text;
  } cases[] = {
      {0, "exit code: 0"},
      {3, "exit code: 3"},
      {0x7FFFFFFF, "exit code: 2147483647"},
      {0x80000000, "exit code: 0x80000000"},
      {0xC0000005, "exit code: 0xc0000005"},
      {0xFFFFFFFF, "exit code: 0xffffffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exit_status_text(static_cast<int>(c.code)), c.text) << c.code;
  }
}

}  // namespace
}  // namespace osprey::pipeline
