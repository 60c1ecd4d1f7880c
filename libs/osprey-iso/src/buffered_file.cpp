#include "buffered_file.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace osprey::iso {

platform::OsError end_of_file_error() {
  platform::OsError error;
  error.text = "unexpected end of file";
  return error;
}

BufferedFile::BufferedFile(platform::ReadOnlyFile file)
    : file_(std::move(file)), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(BUFFER_SIZE)) {}

platform::OsResult<void> BufferedFile::seek(std::uint64_t offset) {
  begin_ = 0;
  end_ = 0;
  after_seek_ = true;
  return file_.seek(offset);
}

platform::OsResult<void> BufferedFile::read_exact(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (begin_ < end_) {
      const std::size_t n = std::min(out.size(), end_ - begin_);
      std::memcpy(out.data(), buffer_.get() + begin_, n);
      begin_ += n;
      out = out.subspan(n);
      continue;
    }
    // Large reads skip the buffer: copying through it would gain nothing.
    const bool direct = out.size() >= DIRECT_READ_SIZE;
    // The first fill after a seek fetches what is asked for, in whole
    // blocks; only reads that go on from there fill the whole buffer.
    const std::size_t fill =
        after_seek_ ? std::min(BUFFER_SIZE, (out.size() + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE) : BUFFER_SIZE;
    auto got = direct ? file_.read(out) : file_.read(std::span(buffer_.get(), fill));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return std::unexpected(end_of_file_error());
    fetched_ += *got;
    after_seek_ = false;
    if (direct) {
      out = out.subspan(*got);
    } else {
      begin_ = 0;
      end_ = *got;
    }
  }
  return {};
}

}  // namespace osprey::iso
