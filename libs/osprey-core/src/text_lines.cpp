/*
 * Splits text into lines and trims Unicode white space from its ends. The results are views into
 * the caller's bytes, so they must not outlive them. Trimming measures one white-space character
 * at a time and cuts it off whole, until the measured length is 0.
 */
#include "osprey/core/text_lines.hpp"

#include <array>

namespace osprey {
namespace {

// The UTF-8 forms of the White_Space characters above U+007F.
constexpr std::array<std::string_view, 17> WIDE_SPACES = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
};
constexpr std::array<std::string_view, 2> WIDE_SPACES_MORE = {"\xE2\x81\x9F", "\xE3\x80\x80"};

// The range from tab to CR also takes in LF, vertical tab and form feed.
constexpr bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// Length of the white-space character that `text` begins with (0: none).
std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  if (ascii_space(text.front())) return 1;
  if (static_cast<unsigned char>(text.front()) < 0x80) return 0;
  for (std::string_view s : WIDE_SPACES)
    if (text.starts_with(s)) return s.size();
  for (std::string_view s : WIDE_SPACES_MORE)
    if (text.starts_with(s)) return s.size();
  return 0;
}

/// Length of the white-space character that `text` ends with (0: none).
std::size_t trailing_space(std::string_view text) {
  if (text.empty()) return 0;
  if (ascii_space(text.back())) return 1;
  // The table entries all end in a byte of 0x80 or more, so an ASCII byte needs no search.
  if (static_cast<unsigned char>(text.back()) < 0x80) return 0;
  for (std::string_view s : WIDE_SPACES)
    if (text.ends_with(s)) return s.size();
  for (std::string_view s : WIDE_SPACES_MORE)
    if (text.ends_with(s)) return s.size();
  return 0;
}

}  // namespace

// A feed ends a line rather than starting another: "a\r\n\nb\n" gives "a", "" and "b", and empty
// text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    // CR is dropped only as part of CR LF; one that ends an unterminated last line stays.
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

std::string_view trim_start(std::string_view text) {
  while (const std::size_t n = leading_space(text)) text.remove_prefix(n);
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_start(text);
  while (const std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

}  // namespace osprey
