#include "disc_path.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"

namespace osprey::pipeline {

namespace {

// Device names that Windows opens as devices in any folder, whatever
// extension follows (https://learn.microsoft.com/windows/win32/fileio/naming-a-file).
constexpr std::array<std::string_view, 32> RESERVED_NAMES = {
    "CON",  "PRN",  "AUX",  "NUL",  "CONIN$", "CONOUT$", "COM0", "COM1",      "COM2",      "COM3",      "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9",   "LPT0",    "LPT1", "LPT2",      "LPT3",      "LPT4",      "LPT5",
    "LPT6", "LPT7", "LPT8", "LPT9", "COM\u00B9", "COM\u00B2", "COM\u00B3", "LPT\u00B9", "LPT\u00B2", "LPT\u00B3",
};

/// C0 controls and DEL as bytes; C1 controls (U+0080 to U+009F) as their
/// two-byte UTF-8 form, which starts with 0xC2.
std::size_t control_length(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  if (byte == 0xC2 && pos + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[pos + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

bool has_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (control_length(text, pos) != 0) return true;
  }
  return false;
}

bool is_reserved_name(std::string_view name) {
  // "CON.txt" and "CON .txt" name the device too.
  std::string_view stem = name.substr(0, std::min(name.find('.'), name.size()));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  return std::ranges::any_of(RESERVED_NAMES, [&](std::string_view reserved) { return ascii_iequal(stem, reserved); });
}

bool is_plain_name(std::string_view name) {
  if (name == "..") return false;
  if (name.find(':') != std::string_view::npos) return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  if (has_control(name)) return false;
  return !is_reserved_name(name);
}

}  // namespace

std::optional<std::vector<std::string_view>> safe_disc_path(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t pos = 0;
  bool first = true;
  while (pos <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", pos), path.size());
    const std::string_view component = path.substr(pos, end - pos);
    pos = end + 1;
    if (first) {
      // An empty first component is a root; "." first is the folder itself.
      if (component.empty() || component == ".") return std::nullopt;
      first = false;
    } else if (component.empty() || component == ".") {
      continue;
    }
    if (!is_plain_name(component)) return std::nullopt;
    components.push_back(component);
  }
  return components;
}

std::string printable_disc_path(std::string_view path) {
  std::string text;
  for (std::size_t pos = 0; pos < path.size();) {
    const std::size_t length = control_length(path, pos);
    if (length == 0) {
      text.push_back(path[pos++]);
      continue;
    }
    for (std::size_t i = 0; i < length; ++i) {
      text += fmt::format("\\x{:02x}", static_cast<unsigned char>(path[pos + i]));
    }
    pos += length;
  }
  return text;
}

}  // namespace osprey::pipeline
