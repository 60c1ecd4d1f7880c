/*
 * Cuts the bytes of a process's output pipe into lines and sends each one with its source name
 * into the channel. Blocks from the pipe gather in one pending line until a newline or the end of
 * input, and bytes past the cap are dropped. finish_line() then decodes the line, marks a
 * shortened one and strips the terminal's escape codes. This goes on until the pipe ends or fails,
 * or the channel refuses a line.
 */
#include "output_pump.hpp"

#include <array>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"
#include "osprey/core/utf8.hpp"

namespace osprey::launcher {
namespace {

constexpr std::size_t READ_BUFFER_SIZE = 8192;
constexpr std::size_t MAX_LINE_BYTES = 16384;

std::string finish_line(std::string& bytes, bool truncated) {
  // Decoded per line, not per read: a character split between two reads is whole again here.
  std::string text = utf8_lossy(bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (truncated) text += " [truncated]";
  bytes.clear();
  return strip_ansi(text);
}

}  // namespace

void pump_output(osprey::platform::PipeReader pipe, std::string source, LineChannel& channel) {
  std::array<char, READ_BUFFER_SIZE> buffer{};
  std::string line;
  bool discarding = false;  // skipping the rest of an over-long line
  bool open = true;         // the supervisor still takes lines
  while (open) {
    auto n = pipe.read(buffer);
    if (!n) {
      channel.send({fmt::format("Reading process output: {}", n.error().text), source});
      break;
    }
    if (*n == 0) {
      if (discarding || !line.empty()) channel.send({finish_line(line, discarding || line.size() >= MAX_LINE_BYTES), source});
      break;
    }
    std::string_view chunk(buffer.data(), *n);
    while (open && !chunk.empty()) {
      const auto newline = chunk.find('\n');
      if (discarding) {
        // The flag stays set, so the next read goes on skipping.
        if (newline == std::string_view::npos) break;
        chunk.remove_prefix(newline + 1);
        discarding = false;
        open = channel.send({finish_line(line, true), source});
        continue;
      }
      const std::size_t piece = newline == std::string_view::npos ? chunk.size() : newline + 1;
      // With 16000 bytes pending and a piece of 1000, 384 are kept and 616 skipped.
      if (line.size() + piece > MAX_LINE_BYTES) {
        // The cap is reached without a newline: keep the cap, drop the rest.
        const std::size_t room = MAX_LINE_BYTES - line.size();
        line.append(chunk.substr(0, room));
        chunk.remove_prefix(room);
        discarding = true;
        continue;
      }
      line.append(chunk.substr(0, piece));
      chunk.remove_prefix(piece);
      if (newline != std::string_view::npos) open = channel.send({finish_line(line, false), source});
    }
  }
  pipe.close();
  channel.sender_done();
}

std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && !ascii_is_alpha(text[j])) ++j;
      // In ESC[31mred, i lands on the m and the loop's increment moves on to the r.
      i = j;  // the letter (or the end) is dropped too
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace osprey::launcher
