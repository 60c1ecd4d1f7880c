#pragma once

#include <string>
#include <string_view>

namespace osprey {

/// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
/// The bytes decoded as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace osprey
