#include "runs/output_pump.hpp"

#include <array>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"
#include "osprey/core/line_assembler.hpp"
#include "osprey/core/utf8.hpp"

namespace osprey::launcher {
namespace {

constexpr std::size_t READ_BUFFER_SIZE = 8192;
constexpr std::size_t MAX_LINE_BYTES = 16384;

std::string finish_line(std::string_view bytes) {
  std::string text = utf8_lossy(bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return strip_ansi(text);
}

}  // namespace

void pump_output(osprey::platform::PipeReader pipe, std::string source, LineChannel& channel) {
  std::array<char, READ_BUFFER_SIZE> buffer{};
  LineAssembler lines(MAX_LINE_BYTES);
  bool open = true;  // the supervisor still takes lines
  while (open) {
    auto n = pipe.read(buffer);
    if (!n) {
      channel.send({fmt::format("Reading process output: {}", n.error().text), source});
      break;
    }
    if (*n == 0) {
      if (auto last = lines.finish()) channel.send({finish_line(*last), source});
      break;
    }
    std::string_view chunk(buffer.data(), *n);
    while (open) {
      auto line = lines.next(chunk);
      if (!line) break;
      open = channel.send({finish_line(*line), source});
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
      i = j;  // the letter (or the end) is dropped too
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace osprey::launcher
