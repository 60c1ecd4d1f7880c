#pragma once

#include <string>
#include <string_view>

namespace osprey {

/// Appends the UTF-8 form of a code point (at most U+10FFFF; a surrogate is
/// encoded as it stands, so callers pass scalar values).
void append_utf8(std::string& out, char32_t code_point);
/// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);
/// The bytes decoded as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
/// The text with its control characters written out ("\x1b", "\r", "\n",
/// "\t", "\u0085") so that printing it cannot steer a terminal: the C0
/// controls, DEL and the C1 controls U+0080 to U+009F. Everything else,
/// backslashes included, stays as it is.
std::string escape_controls(std::string_view text);

}  // namespace osprey
