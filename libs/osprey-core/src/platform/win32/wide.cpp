/*
 * Converts text between UTF-8 and the UTF-16 of Windows wide strings. Toward UTF-16, bad bytes are
 * replaced first, so that direction has no failure result; toward UTF-8, one shared loop either
 * stops at an unpaired surrogate or puts U+FFFD in its place.
 */
#include "osprey/platform/win32/wide.hpp"

#include <cstdint>

#include "osprey/core/utf8.hpp"

namespace osprey::platform::win32 {
namespace {

// Converts, giving false at the first unpaired surrogate unless `lossy`.
bool convert(std::wstring_view wide, std::string& out, bool lossy) {
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const auto unit = static_cast<std::uint32_t>(static_cast<std::uint16_t>(wide[i]));
    // A high surrogate in last place, or one without a low surrogate after it, falls through to
    // the unpaired case below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
      const auto next = static_cast<std::uint32_t>(static_cast<std::uint16_t>(wide[i + 1]));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (!lossy) return false;
      append_utf8(out, 0xFFFD);
      continue;
    }
    append_utf8(out, static_cast<char32_t>(unit));
  }
  return true;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  // The decoder below does no checks of its own: it takes the length from the lead byte and reads
  // valid[i + k] unguarded, so it must run on the repaired copy, not on the argument.
  const std::string valid = utf8_lossy(utf8);
  std::wstring out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<std::uint8_t>(valid[i]);
    std::uint32_t cp = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if (lead < 0xE0) {
      cp = lead & 0x1F;
      length = 2;
    } else if (lead < 0xF0) {
      cp = lead & 0x0F;
      length = 3;
    } else {
      cp = lead & 0x07;
      length = 4;
    }
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(valid[i + k]) & 0x3F);
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::optional<std::string> to_utf8(std::wstring_view wide) {
  std::string out;
  if (!convert(wide, out, false)) return std::nullopt;
  return out;
}

std::string to_utf8_lossy(std::wstring_view wide) {
  std::string out;
  convert(wide, out, true);
  return out;
}

}  // namespace osprey::platform::win32
