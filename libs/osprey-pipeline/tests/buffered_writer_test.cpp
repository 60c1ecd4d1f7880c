/*
 * Checks that a mix of small and large writes through the buffer reaches the file complete and in
 * order.
 */
#include "buffered_writer.hpp"

#include <gtest/gtest.h>

#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

TEST(BufferedWriter, KeepsTheOrderOfSmallAndLargeWrites) {
  testing::TempDir dir;
  const auto path = dir / "out.bin";
  auto file = platform::WriteFile::create(path);
  ASSERT_TRUE(file);
  BufferedWriter writer(*file);
  std::string expected;
  std::uint64_t offset = 0;
  // The last three sizes cross a buffer's end: 3 + (BUFFER_SIZE - 1) is 2 bytes over one buffer.
  for (std::size_t size : {std::size_t{10}, std::size_t{100} << 10, std::size_t{5}, std::size_t{2} << 20,
                           std::size_t{3}, BufferedWriter::BUFFER_SIZE - 1, std::size_t{2}}) {
    // The pattern continues at the running offset.
    const auto bytes = testing::pattern_bytes(offset, size);
    ASSERT_TRUE(writer.write(bytes));
    expected.append(bytes.begin(), bytes.end());
    offset += size;
  }
  ASSERT_TRUE(writer.flush());
  file->close();
  // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of a failure message.
  EXPECT_TRUE(testing::read_file(path) == expected);
}

}  // namespace
}  // namespace osprey::pipeline
