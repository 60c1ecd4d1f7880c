#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace osprey {

/// ASCII letters only: names on discs, in settings and in the environment
/// compare this way, whatever the locale. For any character type (the
/// wide names of Windows included).
template <typename Char>
constexpr bool ascii_is_alpha(Char c) {
  return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}
template <typename Char>
constexpr bool ascii_is_alnum(Char c) {
  return ascii_is_alpha(c) || (c >= Char('0') && c <= Char('9'));
}
template <typename Char>
constexpr Char ascii_to_lower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}
template <typename Char>
constexpr Char ascii_to_upper(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

/// Space, tab, CR, LF, FF or VT.
template <typename Char>
constexpr bool ascii_is_space(Char c) {
  return c == Char(' ') || (c >= Char('\t') && c <= Char('\r'));
}

/// The char forms, usable as function arguments (std::transform).
constexpr char ascii_lower(char c) { return ascii_to_lower(c); }
constexpr char ascii_upper(char c) { return ascii_to_upper(c); }

/// The text with its ASCII letters in upper case.
template <typename Char>
std::basic_string<Char> ascii_uppercase(std::basic_string_view<Char> text) {
  std::basic_string<Char> out(text);
  for (auto& c : out) c = ascii_to_upper(c);
  return out;
}

/// The text without ASCII white space (space, tab, CR, LF, FF, VT) at
/// either end.
constexpr std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(SPACE);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

/// Equal ignoring ASCII letter case; texts of different length differ.
constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace osprey
