#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace osprey::elf_detail {

/// Two lower-case hexadecimal digits per byte, most significant nibble first.
inline std::string hex_digits(std::span<const std::uint8_t> digest) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t b : digest) {
    out.push_back(DIGITS[b >> 4]);
    out.push_back(DIGITS[b & 0xF]);
  }
  return out;
}

}  // namespace osprey::elf_detail
