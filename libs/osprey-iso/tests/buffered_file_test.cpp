/*
 * Checks BufferedFile from two sides on a file of known pattern bytes: that reads return the right
 * bytes, and that the fetched() count stays within what the reads needed. Expected contents are
 * computed with pattern_bytes from the offset, so no copy of the file is kept.
 */
#include "buffered_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::iso {
namespace {

using testing::pattern_bytes;

class BufferedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto bytes = pattern_bytes(0, SIZE);
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before open() is called.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  BufferedFile open() {
    auto file = platform::ReadOnlyFile::open(path_);
    EXPECT_TRUE(file);
    return BufferedFile(std::move(*file));
  }

  // Three full buffers and 100 bytes of a fourth, so a read through the file also meets a partial
  // last buffer.
  static constexpr std::size_t SIZE = 3 * BufferedFile::BUFFER_SIZE + 100;
  testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "image.bin";
};

TEST_F(BufferedFileTest, ASeekFetchesOnlyTheBlocksAsked) {
  BufferedFile file = open();
  std::vector<std::uint8_t> sector(2048);
  for (std::uint64_t step = 0; step < 100; ++step) {
    ASSERT_TRUE(file.seek(step * 4096));
    ASSERT_TRUE(file.read_exact(sector));
    ASSERT_EQ(sector, pattern_bytes(step * 4096, 2048)) << step;
  }
  // A mebibyte per seek would be 100 MiB here.
  EXPECT_EQ(file.fetched(), 100u * 2048);

  // 100 bytes fetch one block; the bytes after them come from it.
  std::vector<std::uint8_t> small(100);
  // Block 0 is fetched for bytes 10 to 109, and the second read takes 110 to 209 from it: 2048
  // more bytes, not 4096.
  ASSERT_TRUE(file.seek(10));
  ASSERT_TRUE(file.read_exact(small));
  ASSERT_TRUE(file.read_exact(small));
  EXPECT_EQ(small, pattern_bytes(110, 100));
  EXPECT_EQ(file.fetched(), 100u * 2048 + 2048);
}

TEST_F(BufferedFileTest, SequentialReadsFillTheWholeBuffer) {
  BufferedFile file = open();
  ASSERT_TRUE(file.seek(0));
  std::vector<std::uint8_t> record(34);
  std::vector<std::uint8_t> all;
  for (std::size_t offset = 0; offset + record.size() <= SIZE; offset += record.size()) {
    ASSERT_TRUE(file.read_exact(record));
    all.insert(all.end(), record.begin(), record.end());
  }
  EXPECT_EQ(all, pattern_bytes(0, all.size()));
  // One block, then whole buffers: a handful of reads, and no byte twice.
  EXPECT_LE(file.fetched(), SIZE);
  // Reading on past the end fails.
  std::vector<std::uint8_t> rest(SIZE - all.size() + 1);
  // One byte more than is left, so the read fails even where some of the bytes exist.
  EXPECT_FALSE(file.read_exact(rest));
}

TEST_F(BufferedFileTest, ReadsOfEveryShapeGiveTheFileBytes) {
  BufferedFile file = open();
  struct Case {
    std::uint64_t offset;
    std::size_t size;
  };
  const std::vector<Case> cases = {
      {0, 1}, {2047, 2}, {5000, 3000}, {1, BufferedFile::BUFFER_SIZE}, {100, 2 * BufferedFile::BUFFER_SIZE + 7},
      {SIZE - 10, 10},
  };
  // One file object serves every case, so each seek must also cope with what the last case left
  // behind. The cases cross a block end, exceed the buffer and stop exactly at the end of the
  // file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<std::uint8_t> out(c.size);
    ASSERT_TRUE(file.seek(c.offset));
    ASSERT_TRUE(file.read_exact(out));
    EXPECT_EQ(out, pattern_bytes(c.offset, c.size));
  }
}

}  // namespace
}  // namespace osprey::iso
