/*
 * Returns the last lines of a text file for quoting in a message, reading it front to back with
 * memory bounded by the lines kept. Every failure gives an empty string, so a caller cannot tell
 * an unreadable file from an empty one.
 */
#include "osprey/pipeline/log_tail.hpp"

#include <array>
#include <deque>
#include <span>
#include <string_view>

#include "osprey/core/line_assembler.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/platform/file.hpp"

namespace osprey::pipeline {

namespace {

constexpr std::size_t READ_BUFFER = 64 * 1024;

}  // namespace

std::string log_tail(const std::filesystem::path& file, std::size_t count) {
  if (count == 0) return {};
  auto opened = platform::ReadOnlyFile::open_regular(file);
  if (!opened) return {};

  // Read in pieces, keeping only the last lines: a tool's log may be far
  // larger than what is quoted from it.
  std::array<std::uint8_t, READ_BUFFER> buffer{};
  LineAssembler assembler;
  std::deque<std::string> lines;
  const auto keep = [&](std::string_view line) {
    // One line of invalid UTF-8 anywhere in the file empties the whole result, even a line that
    // would have been dropped later.
    if (!is_valid_utf8(line)) return false;
    lines.emplace_back(line);
    if (lines.size() > count) lines.pop_front();
    return true;
  };
  while (true) {
    auto got = opened->read(buffer);
    if (!got) return {};
    if (*got == 0) break;
    std::string_view piece(reinterpret_cast<const char*>(buffer.data()), *got);
    while (auto line = assembler.next(piece)) {
      if (!keep(*line)) return {};
    }
  }
  if (auto last = assembler.finish(); last && !keep(*last)) return {};

  std::string tail;
  // Joined without a final line break: with a count of 2, the lines a, b, c give b and c with one
  // break between them.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) tail += '\n';
    tail += lines[i];
  }
  return tail;
}

}  // namespace osprey::pipeline
