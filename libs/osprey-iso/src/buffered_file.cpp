#include "buffered_file.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace osprey::iso {

namespace {

platform::OsError end_of_file() {
  platform::OsError error;
  error.text = "unexpected end of file";
  return error;
}

}  // namespace

BufferedFile::BufferedFile(platform::ReadOnlyFile file)
    : file_(std::move(file)), buffer_(BUFFER_SIZE) {}

platform::OsResult<void> BufferedFile::seek(std::uint64_t offset) {
  begin_ = 0;
  end_ = 0;
  return file_.seek(offset);
}

platform::OsResult<void> BufferedFile::read_exact(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (begin_ < end_) {
      const std::size_t n = std::min(out.size(), end_ - begin_);
      std::memcpy(out.data(), buffer_.data() + begin_, n);
      begin_ += n;
      out = out.subspan(n);
      continue;
    }
    // Large reads skip the buffer: copying through it would gain nothing,
    // and filling it would read far past a file that ends soon after.
    const bool direct = out.size() >= DIRECT_READ_SIZE;
    auto got = direct ? file_.read(out) : file_.read(buffer_);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return std::unexpected(end_of_file());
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
