/*
 * Reads the stubs list out of the Ghidra configuration and checks runtime bindings against the
 * function map. Both are texts of the form handler@0xADDR, and the address part is what ties a
 * binding to a function start in the map. The list is read line by line with a small reader for
 * this one layout, not with a general TOML parser. A missing key means no stubs, while a malformed
 * or unclosed list is an error.
 */
#include "osprey/pipeline/runtime_bindings.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "osprey/core/numbers.hpp"
#include "osprey/core/text_lines.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/pipeline/function_map_format.hpp"
#include "osprey/pipeline/ghidra.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {
namespace {

constexpr bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
constexpr bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/// Whether the trimmed line is the `stubs` key line: the word (repeated any
/// number of times), white space, then '='.
bool is_stubs_key(std::string_view line) {
  if (!line.starts_with("stubs")) return false;
  while (line.starts_with("stubs")) line.remove_prefix(5);
  // The trim drops the space before the equals sign. A longer key such as stubs_extra fails here,
  // because an underscore is left in front.
  line = trim(line);
  return line.starts_with('=');
}

/// handler@0xADDR: a name of letters, digits and '_', then eight hex digits.
bool is_stub_text(std::string_view inside) {
  const std::size_t at = inside.find("@0x");
  // An empty name is refused here, since all_of below would accept it.
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view name = inside.substr(0, at);
  const std::string_view address = inside.substr(at + 3);
  return std::ranges::all_of(name, is_name_char) && address.size() == 8 && std::ranges::all_of(address, is_hex_digit);
}

}  // namespace

// Finds the key line first, then takes one quoted item per line up to the closing bracket. The key
// may stand before any section or under [general].
Result<std::vector<std::string>> parse_stubs(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    if (line.starts_with('[')) {
      if (line == "[general]") continue;
      return std::vector<std::string>{};  // another section: the key is not there
    }
    if (line.size() < 5) continue;
    if (is_stubs_key(line)) break;
  }
  if (i == lines.size()) return std::vector<std::string>{};

  const std::string_view key = trim(lines[i]);
  if (const std::size_t open = key.find('['); open != std::string_view::npos) {
    // A list closed on the key line, as in stubs = [], is empty; without this return the loop
    // below would search for a bracket on later lines.
    if (trim(key.substr(open + 1)).starts_with(']')) return std::vector<std::string>{};
  }
  std::vector<std::string> stubs;
  for (++i; i < lines.size(); ++i) {
    std::string_view item = trim(lines[i]);
    if (item.starts_with(']')) return stubs;
    while (item.ends_with(',')) item.remove_suffix(1);
    item = trim(item);
    if (item.empty() || item.starts_with('#')) continue;
    // The size test refuses a lone quote, which both starts and ends with one and would make the
    // length below wrap around.
    if (item.size() < 2 || !item.starts_with('"') || !item.ends_with('"')) {
      return fail("not a quoted string: {}", item);
    }
    const std::string_view inside = item.substr(1, item.size() - 2);
    if (!is_stub_text(inside)) return fail("not handler@0xADDR: {}", inside);
    stubs.emplace_back(inside);
  }
  // The lines ran out before a closing bracket. The stubs read so far are dropped, so a truncated
  // file does not pass for a shorter list.
  return fail("the list is not closed");
}

Result<std::vector<std::string>> read_stubs(const std::filesystem::path& ghidra_dir) {
  const std::filesystem::path path = ghidra_dir / GHIDRA_CONFIG;
  auto text = read_utf8_file(path, GHIDRA_OUTPUT_LIMIT);
  if (!text) return std::unexpected(std::move(text.error()));
  return with_context(parse_stubs(*text), fmt::format("reading the stubs list in {}", platform::path_to_utf8(path)));
}

std::unordered_set<std::uint32_t> map_starts(std::string_view functions_csv) {
  std::unordered_set<std::uint32_t> starts;
  const std::vector<std::string_view> lines = split_lines(functions_csv);
  // Starts at 1 because the first line is the header. Rows that do not split or have no hex start
  // are passed over, and duplicate starts collapse in the set.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Read as the map stage reads rows, so a name with commas in a map
    // written elsewhere cannot pass for the start.
    const auto fields = split_map_row(lines[i]);
    if (!fields) continue;
    // The field is parsed as bare hex digits, so the prefix has to go first: 0x00100000 is stored
    // as 0x100000.
    std::string_view field = (*fields)[1];
    while (field.starts_with("0x")) field.remove_prefix(2);
    if (const auto start = parse_u32_digits(field, 16)) starts.insert(*start);
  }
  return starts;
}

// Returns the bindings whose address is no function start, in their given order. A binding without
// a readable address counts as unbound too. The views refer to the caller's text.
std::vector<std::string_view> unbound_bindings(const std::unordered_set<std::uint32_t>& starts,
                                               std::span<const std::string_view> bindings) {
  std::vector<std::string_view> unbound;
  for (std::string_view binding : bindings) {
    const std::size_t at = binding.find("@0x");
    // Compares numbers, not text, so leading zeros and letter case do not matter.
    const auto address = at == std::string_view::npos ? std::nullopt : parse_u32_digits(binding.substr(at + 3), 16);
    if (!address || !starts.contains(*address)) unbound.push_back(binding);
  }
  return unbound;
}

Status check_runtime_bindings(const std::filesystem::path& functions_csv, std::span<const std::string_view> bindings) {
  auto text = read_utf8_file(functions_csv);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::vector<std::string_view> unbound = unbound_bindings(map_starts(*text), bindings);
  if (!unbound.empty()) {
    return fail("these runtime bindings name no function in the map: {}", fmt::join(unbound, ", "));
  }
  return {};
}

// Adds the bindings after the existing stubs, without checking them against the map or looking for
// duplicates.
void append_runtime_bindings(std::vector<std::string>& stubs, std::span<const std::string_view> bindings) {
  stubs.insert(stubs.end(), bindings.begin(), bindings.end());
}

}  // namespace osprey::pipeline
