/*
 * Checks, repairs and encodes UTF-8, and makes control characters visible. Validation and repair
 * walk the bytes with the same sequence scanner, whose signed result gives both the verdict and
 * the distance to advance, so they agree on what is invalid. Escaping works on bytes alone and
 * does not validate.
 */
#include "osprey/core/utf8.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>

namespace osprey {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

/// Length of the valid UTF-8 sequence at `pos`, or, when it is invalid, the
/// negated length of its maximal subpart (at least one byte).
std::ptrdiff_t sequence_at(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  std::uint8_t low = 0x80;   // allowed range of the second byte
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return -1;  // a continuation byte, C0, C1 or F5..FF
  }

  for (std::size_t i = 1; i < length; ++i) {
    // Text cut off mid-sequence: E2 82 at the end gives -2, so both bytes count as one error.
    if (pos + i >= bytes.size()) return -static_cast<std::ptrdiff_t>(i);
    const std::uint8_t b = byte(pos + i);
    // Only the second byte has a narrowed range. E0 80 fails here with i = 1 and gives -1; the 80
    // is then scanned as a lead byte and is an error of its own.
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xBF;
    if (b < lo || b > hi) return -static_cast<std::ptrdiff_t>(i);
  }
  return static_cast<std::ptrdiff_t>(length);
}

}  // namespace

// The caller must pass a valid scalar value, as nothing is checked here: a surrogate would become
// three bytes that is_valid_utf8 rejects. U+20AC takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::ptrdiff_t n = sequence_at(bytes, pos);
    if (n < 0) return false;
    pos += static_cast<std::size_t>(n);
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // A starting size only: one bad byte becomes three, so the result can outgrow the input.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::ptrdiff_t n = sequence_at(bytes, pos);
    if (n > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
    } else {
      out.append(REPLACEMENT);
      // The length is at least 1 even for an error, so the loop always moves on.
      pos += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

// A backslash already in the text is kept as it is, so the result cannot be turned back reliably:
// a line feed and a typed \n look the same.
std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      // U+0080 to U+009F in UTF-8: C2 80 to C2 9F.
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      // Bytes of other multi-byte characters pass through one at a time, unchanged.
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace osprey
