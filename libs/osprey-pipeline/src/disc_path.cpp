#include "disc_path.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/pipeline/extract.hpp"
#include "osprey/pipeline/stamp.hpp"

#include "name_case_table.hpp"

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

constexpr bool folds_once() {
  // Sorted for the search, and no code point that the table turns into
  // another is turned again: one pass folds a name for good.
  if (!std::ranges::is_sorted(NAME_CASE_PAIRS, {}, &NameCasePair::from)) return false;
  return std::ranges::none_of(NAME_CASE_PAIRS, [](const NameCasePair& pair) {
    return std::ranges::binary_search(NAME_CASE_PAIRS, pair.to, {}, &NameCasePair::from);
  });
}
static_assert(folds_once());

/// The code point as the table has it.
char32_t upper_case(char32_t c) {
  if (c > 0xFFFF) return c;  // Windows' table holds 16-bit code units only
  const auto pair = std::ranges::lower_bound(NAME_CASE_PAIRS, c, {}, &NameCasePair::from);
  return pair != NAME_CASE_PAIRS.end() && pair->from == c ? char32_t{pair->to} : c;
}

/// The code point of the UTF-8 sequence at `pos` and its length; none for a
/// byte that starts no sequence the name reader lets through.
std::optional<std::pair<char32_t, std::size_t>> decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return std::pair{char32_t{lead}, std::size_t{1}};
  const std::size_t length = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || pos + length > text.size()) return std::nullopt;
  char32_t c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (byte(pos + i) & 0x3F);
  }
  constexpr std::array<char32_t, 5> SMALLEST = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are overlong
  if (c < SMALLEST[length] || c > 0x10FFFF) return std::nullopt;
  return std::pair{c, length};
}

/// The path up to and including `components[last]`, as the disc spells it.
std::string_view prefix_of(std::span<const std::string_view> components, std::size_t last) {
  const char* begin = components.front().data();
  return {begin, static_cast<std::size_t>(components[last].data() + components[last].size() - begin)};
}

}  // namespace

std::string fold_name_case(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const auto decoded = decode_at(name, pos);
    if (!decoded) {
      folded.push_back(name[pos++]);
      continue;
    }
    append_utf8(folded, upper_case(decoded->first));
    pos += decoded->second;
  }
  return folded;
}

bool is_extraction_name(std::span<const std::string_view> components) {
  // At the root, as a file or as a folder alike.
  if (components.empty()) return false;
  const std::string first = fold_name_case(components.front());
  return first == fold_name_case(LBN_FILE) || first == fold_name_case(STAMP_FILE);
}

std::optional<NameClash> find_name_clash(std::span<const std::vector<std::string_view>> paths) {
  // Every name once, keyed by its folder's number and its folded form, so a
  // path costs its own length whatever its depth.
  struct Entry {
    std::string path;
    std::size_t number;  ///< a folder's number, for its own entries
    bool folder;
  };
  using Entries = std::unordered_map<std::string, Entry>;
  Entries entries;
  std::vector<const Entries::value_type*> walk_order;  // nodes keep their place as the map grows
  std::size_t folders = 0;  // the disc folder's own number is 0
  for (const std::vector<std::string_view>& components : paths) {
    std::size_t parent = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
      const bool folder = i + 1 < components.size();
      const std::string_view spelled = prefix_of(components, i);
      std::string key = fmt::format("{}/", parent);
      key += fold_name_case(components[i]);
      const auto [it, added] = entries.try_emplace(std::move(key), Entry{std::string(spelled), folders + 1, folder});
      if (added) {
        walk_order.push_back(&*it);
        if (folder) parent = ++folders;
        continue;
      }
      const Entry& seen = it->second;
      if (folder && seen.folder && seen.path == spelled) {
        parent = seen.number;
        continue;
      }
      if (seen.path != spelled) return NameClash{NameClash::Kind::LetterCase, seen.path, std::string(spelled)};
      if (!folder && !seen.folder) return NameClash{NameClash::Kind::Versions, seen.path, seen.path};
      return NameClash{NameClash::Kind::FileAndFolder, seen.folder ? seen.path + '/' : seen.path,
                       folder ? std::string(spelled) + '/' : std::string(spelled)};
    }
  }
  // Only a file is copied through a ".part" file beside it. No code point
  // outside ASCII folds into it, so the folded suffix is the suffix as spelled.
  static const std::string part = fold_name_case(PART_SUFFIX);
  for (const Entries::value_type* named : walk_order) {
    const std::string& key = named->first;
    if (!key.ends_with(part)) continue;
    const auto copied = entries.find(key.substr(0, key.size() - part.size()));
    if (copied != entries.end() && !copied->second.folder) {
      return NameClash{NameClash::Kind::PartFile, copied->second.path, named->second.path};
    }
  }
  return std::nullopt;
}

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
