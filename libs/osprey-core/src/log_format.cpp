/*
 * Turns one log event into a single line of text ending in a newline: timestamp, padded level,
 * target, message, then name=value pairs. The field overloads convert each value to text up front
 * and record whether it needs quotes; format_line later reads that flag to choose between escaping
 * inside quotes and plain copying. Line breaks in the message and in quoted values are escaped,
 * while the target and the field names are copied as they are.
 */
#include "osprey/core/log.hpp"

namespace osprey::log {
namespace {

std::string_view level_word(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  // Reached when no case matches; like every other word here it has at most five letters, which
  // the padding in format_line relies on.
  return "ERROR";
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  return "";
}

constexpr std::string_view COLOUR_RESET = "\x1b[0m";
// Must be at least the length of the longest level word: the padding is an unsigned subtraction,
// so a longer word would wrap to a huge count. INFO gets one blank, ERROR none.
constexpr std::size_t LEVEL_WIDTH = 5;

void append_timestamp(std::string& out, std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past, not towards zero, so times before 1970 work too: one
  // microsecond before the epoch gives the previous day and 23:59:59.999999, never a negative
  // clock.
  const auto micros = floor<microseconds>(time);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const hh_mm_ss clock{micros - day};
  fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(date.year()),
                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                 clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

// Line breaks become escapes; with `quoted`, quotes and backslashes too.
void append_escaped(std::string& out, std::string_view text, bool quoted) {
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (quoted && (c == '"' || c == '\\')) {
      out.push_back('\\');
      out.push_back(c);
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace

Field field(std::string_view name, std::string_view text) { return {std::string(name), std::string(text), true}; }
Field field(std::string_view name, std::int64_t number) { return {std::string(name), std::to_string(number), false}; }
Field field(std::string_view name, std::uint64_t number) { return {std::string(name), std::to_string(number), false}; }

std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                        std::string_view message, std::span<const Field> fields, bool colour) {
  std::string out;
  // Only a starting size: the fields are not counted, so many of them can still make the string
  // grow.
  out.reserve(64 + target.size() + message.size());
  append_timestamp(out, time);
  out.push_back(' ');
  const std::string_view word = level_word(level);
  // Padding stays outside the colour codes so the level word follows blanks.
  out.append(LEVEL_WIDTH - word.size(), ' ');
  if (colour) out += level_colour(level);
  out += word;
  if (colour) out += COLOUR_RESET;
  out.push_back(' ');
  out += target;
  out += ": ";
  append_escaped(out, message, false);
  for (const auto& f : fields) {
    out.push_back(' ');
    out += f.name;
    out.push_back('=');
    if (f.quoted) {
      out.push_back('"');
      append_escaped(out, f.value, true);
      out.push_back('"');
    } else {
      out += f.value;
    }
  }
  out.push_back('\n');
  return out;
}

}  // namespace osprey::log
