#include "runs/output_pump.hpp"

#include <utility>

#include <fmt/format.h>

#include "osprey/core/ascii.hpp"

namespace osprey::launcher {
namespace {

// The reader hands the line without its line feed and the carriage return
// just before it; others before those, or one ending the stream, go here.
std::string finish_line(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return strip_ansi(text);
}

}  // namespace

osprey::pipeline::StreamReading pump_output(std::string source, std::shared_ptr<LineChannel> channel) {
  osprey::pipeline::StreamReading reading;
  reading.cap = RUN_LINE_CAP;
  reading.on_line = [source, channel](std::string_view line) { (void)channel->send({finish_line(line), source}); };
  reading.on_end = [source, channel](const std::optional<osprey::platform::OsError>& read_error) {
    if (read_error) (void)channel->send({fmt::format("Reading process output: {}", read_error->text), source});
    channel->sender_done();
  };
  return reading;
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
