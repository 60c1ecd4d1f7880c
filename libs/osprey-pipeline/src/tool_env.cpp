// What the toolchain finders share: the environment they read and small,
// failure-tolerant readers of file metadata, folder listings and text files.

#include <algorithm>
#include <charconv>
#include <system_error>

#include "osprey/core/ascii.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/platform/fs.hpp"
#include "toolchain_detail.hpp"

namespace osprey::pipeline::detail {

namespace fs = std::filesystem;

namespace {

// The tools' property and release files are a few lines; a larger one is
// not one of them.
constexpr std::uint64_t MAX_TOOL_TEXT = std::uint64_t{1} << 20;

fs::path recorded_source_root() { return fs::path(OSPREY_PIPELINE_SOURCE_ROOT).make_preferred(); }

}  // namespace

// The variable lookup is a function that asks the process each time it is called, while the
// executable's path, the source root and the fixed folders are taken once, here.
ToolEnv ToolEnv::current() {
  return {[](std::string_view name) { return platform::get_env_os(name); }, platform::executable_path(),
          recorded_source_root(), fixed_folders()};
}

std::optional<fs::path> ToolEnv::present(std::string_view name) const {
  auto value = lookup(name);
  if (!value) return std::nullopt;
  return fs::path(std::move(*value));
}

std::optional<fs::path> ToolEnv::set(std::string_view name) const {
  auto value = present(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> read_text(const fs::path& path) {
  auto text = read_file_bytes(path, MAX_TOOL_TEXT);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

// Trimming comes before the prefix test, so "  version= 21 " with the prefix "version=" gives
// "21". A matching line with nothing after the prefix gives an empty string, not none.
std::optional<std::string> first_value(std::string_view text, std::string_view prefix) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    const std::string_view line = trim_ascii(text.substr(0, nl));
    if (line.starts_with(prefix)) return std::string(trim_ascii(line.substr(prefix.size())));
    // The last line may lack a line feed and has been tested by now. Without this break, npos + 1
    // would wrap to 0, nothing would be removed and the loop would not end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // std::from_chars takes no plus sign, so one is removed here; a second one, as in "++8", fails
  // the digit check.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // 4294967295 is the largest value that passes; 4294967296 is reported as out of range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(folder / it->path().filename());
  }
  return entries;
}

bool path_less(const fs::path& a, const fs::path& b) {
  // Comparing whole strings would put "a-b" before "a/b", as '-' is below '/'. By components "a"
  // is a prefix of "a-b", so "a/b" comes first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

}  // namespace osprey::pipeline::detail
