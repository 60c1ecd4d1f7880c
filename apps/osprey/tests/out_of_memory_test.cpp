#include "out_of_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>

namespace osprey::cli {
namespace {

// A size beyond any address space that is still a valid request.
constexpr std::size_t IMPOSSIBLE = std::size_t{1} << 50;

char* volatile g_kept = nullptr;  // keeps the compiler from dropping the allocation

TEST(OutOfMemoryDeathTest, FailedAllocationIsAnInternalError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_out_of_memory_handler();
        g_kept = new char[IMPOSSIBLE];
      },
      ::testing::ExitedWithCode(101), "osprey: internal error: out of memory\n");
}

}  // namespace
}  // namespace osprey::cli
