#pragma once

// Conversions between UTF-8 and the UTF-16 (possibly ill-formed) of Windows,
// for the Windows builds' own code (built only there).

#include <optional>
#include <string>
#include <string_view>

namespace osprey::platform::win32 {

/// UTF-16 form of UTF-8 text; invalid sequences become U+FFFD.
std::wstring to_wide(std::string_view utf8);
/// UTF-8 form of UTF-16 text; none when it holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view wide);
/// UTF-8 form of UTF-16 text with unpaired surrogates as U+FFFD.
std::string to_utf8_lossy(std::wstring_view wide);

}  // namespace osprey::platform::win32
