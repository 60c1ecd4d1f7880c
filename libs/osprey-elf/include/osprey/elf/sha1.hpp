#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace osprey {

/// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits.
std::string sha1_hex(std::span<const std::uint8_t> bytes);

}  // namespace osprey
