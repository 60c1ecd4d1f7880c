/*
 * Converts unsigned 16- and 32-bit numbers to and from bytes with shifts, so neither the host's
 * byte order nor the buffer's alignment matters. The both-endian functions build on the
 * single-order ones: a store writes the value twice, and a load returns it only when both copies
 * agree.
 */
#pragma once

// Little-, big- and both-endian numbers in byte buffers, as ISO 9660 and ELF
// store them. Fixed-extent spans keep the sizes checked by the compiler.

#include <cstdint>
#include <optional>
#include <span>

namespace osprey {

constexpr std::uint16_t load_le16(std::span<const std::uint8_t, 2> b) {
  // Shifts bind tighter than |, and the bytes promote to int: 34 12 gives 0x1234.
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
constexpr std::uint16_t load_be16(std::span<const std::uint8_t, 2> b) {
  return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}
constexpr std::uint32_t load_le32(std::span<const std::uint8_t, 4> b) {
  // Each byte is widened before its shift; as a promoted signed int, a top byte of 0x80 or more
  // would not fit after << 24.
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}
constexpr std::uint32_t load_be32(std::span<const std::uint8_t, 4> b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
}

/// ISO 9660 7.2.3 and 7.3.3: the little-endian value, then the same value
/// big-endian; none when the two halves differ.
constexpr std::optional<std::uint16_t> load_both16(std::span<const std::uint8_t, 4> b) {
  // Bytes 34 12 12 34 give 0x1234 from both halves; 34 12 34 12 gives 0x1234 and 0x3412, so none.
  const std::uint16_t le = load_le16(b.first<2>());
  return le == load_be16(b.last<2>()) ? std::optional(le) : std::nullopt;
}
constexpr std::optional<std::uint32_t> load_both32(std::span<const std::uint8_t, 8> b) {
  const std::uint32_t le = load_le32(b.first<4>());
  return le == load_be32(b.last<4>()) ? std::optional(le) : std::nullopt;
}

constexpr void store_le16(std::span<std::uint8_t, 2> b, std::uint16_t v) {
  b[0] = static_cast<std::uint8_t>(v);
  b[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void store_be16(std::span<std::uint8_t, 2> b, std::uint16_t v) {
  b[0] = static_cast<std::uint8_t>(v >> 8);
  b[1] = static_cast<std::uint8_t>(v);
}
constexpr void store_le32(std::span<std::uint8_t, 4> b, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
constexpr void store_be32(std::span<std::uint8_t, 4> b, std::uint32_t v) {
  // The shift runs 24, 16, 8, 0 and the cast keeps the low eight bits: 0x12345678 becomes 12 34 56
  // 78.
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}
constexpr void store_both16(std::span<std::uint8_t, 4> b, std::uint16_t v) {
  store_le16(b.first<2>(), v);
  store_be16(b.last<2>(), v);
}
constexpr void store_both32(std::span<std::uint8_t, 8> b, std::uint32_t v) {
  store_le32(b.first<4>(), v);
  store_be32(b.last<4>(), v);
}

}  // namespace osprey
