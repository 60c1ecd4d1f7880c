#include "osprey/pipeline/log_tail.hpp"

#include <deque>
#include <string_view>

#include "osprey/core/whole_file.hpp"
#include "osprey/core/utf8.hpp"

namespace osprey::pipeline {

std::string log_tail(const std::filesystem::path& file, std::size_t count) {
  auto bytes = read_file_bytes(file);
  if (!bytes || !is_valid_utf8(*bytes) || count == 0) return {};

  std::deque<std::string_view> lines;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lines.size() > count) lines.pop_front();
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }

  std::string tail;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) tail += '\n';
    tail += lines[i];
  }
  return tail;
}

}  // namespace osprey::pipeline
