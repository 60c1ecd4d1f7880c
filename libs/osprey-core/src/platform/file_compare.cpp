/*
 * Compares two open files over a given length by reading equal pieces of both into the two halves
 * of one buffer, which the caller can reuse across comparisons. Reading starts at each file's
 * current position and moves it forward.
 */
#include "platform/file_compare.hpp"

#include <algorithm>
#include <cstring>

namespace osprey::platform {

std::span<std::uint8_t> CompareBuffer::first() {
  // Allocated on first use and left uninitialised, since the reads fill the bytes before they are
  // compared.
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(2 * PIECE);
  return {bytes_.get(), PIECE};
}

std::span<std::uint8_t> CompareBuffer::second() {
  // Called for its allocation; the pointer below may still be null without it.
  first();
  return {bytes_.get() + PIECE, PIECE};
}

namespace detail {
namespace {

/// Fills `piece` from the file unless it ends first; returns the bytes read.
OsResult<std::size_t> read_piece(ReadOnlyFile& file, std::span<std::uint8_t> piece) {
  std::size_t filled = 0;
  // A single read may return less than asked, so the loop goes on until the piece is full;
  // otherwise a short read would look like a difference.
  while (filled < piece.size()) {
    auto got = file.read(piece.subspan(filled));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) break;
    filled += *got;
  }
  return filled;
}

}  // namespace

OsResult<bool> same_bytes(ReadOnlyFile& a, ReadOnlyFile& b, std::uint64_t size, CompareBuffer& buffer) {
  const auto first = buffer.first();
  const auto second = buffer.second();
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, CompareBuffer::PIECE));
    auto from_a = read_piece(a, first.first(want));
    if (!from_a) return std::unexpected(std::move(from_a.error()));
    auto from_b = read_piece(b, second.first(want));
    if (!from_b) return std::unexpected(std::move(from_b.error()));
    // A file shorter than `size` is a difference, not an error.
    if (*from_a != want || *from_b != want) return false;
    if (std::memcmp(first.data(), second.data(), want) != 0) return false;
    size -= want;
  }
  return true;
}

}  // namespace detail
}  // namespace osprey::platform
