/*
 * Gathers small writes in memory; bytes still held at the end reach the file only through flush.
 */
#include "buffered_writer.hpp"

namespace osprey::pipeline {

platform::OsResult<void> BufferedWriter::write(std::span<const std::uint8_t> bytes) {
  // With 100 bytes held, a 64 KiB write would otherwise land ahead of them.
  if (buffer_.size() + bytes.size() > BUFFER_SIZE || (bytes.size() >= DIRECT_WRITE_SIZE && !buffer_.empty())) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  if (bytes.size() >= DIRECT_WRITE_SIZE) return file_.write_all(bytes);
  if (buffer_.capacity() < BUFFER_SIZE) buffer_.reserve(BUFFER_SIZE);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

platform::OsResult<void> BufferedWriter::flush() {
  if (buffer_.empty()) return {};
  auto written = file_.write_all(buffer_);
  // Emptied after a failed write too, so a later flush never resends these bytes.
  buffer_.clear();
  return written;
}

}  // namespace osprey::pipeline
