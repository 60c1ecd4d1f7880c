/*
 * Gives an output line its level and category by plain text matching. The level comes from the
 * first word behind an optional time stamp, then from fragments found anywhere in the text; the
 * category depends only on the source and the run's kind.
 */
#include "runs/line_classification.hpp"

#include "osprey/core/ascii.hpp"
#include "osprey/core/text_lines.hpp"

namespace osprey::launcher {
namespace {

std::string first_word(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !ascii_is_space(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  // Strips from both ends, so "[ERROR]:" comes out as "ERROR" and can be compared with the plain
  // level words.
  auto strip = [](char c) { return c == ':' || c == '[' || c == ']'; };
  while (!word.empty() && strip(word.front())) word.remove_prefix(1);
  while (!word.empty() && strip(word.back())) word.remove_suffix(1);
  return std::string(word);
}

// The console program's structured log lines start with a time stamp that
// ends in Z: the level word behind it is what counts.
std::string_view skip_time_stamp(std::string_view text) {
  const auto blank = text.find(' ');
  // "12:00:05Z WARN slow" has a Z before its first blank and starts with a digit, so "WARN slow"
  // is left. The test for a blank at 0 comes first because text[blank - 1] would otherwise read
  // before the start.
  if (blank == std::string_view::npos || blank == 0 || text[blank - 1] != 'Z') return text;
  if (text.front() < '0' || text.front() > '9') return text;
  return trim_start(text.substr(blank + 1));
}

std::string_view classify_level(std::string_view raw) {
  const std::string_view text = skip_time_stamp(trim_start(raw));
  const std::string word = first_word(text);
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  auto contains = [&](std::string_view needle) { return lowered.find(needle) != std::string::npos; };
  if (ascii_iequal(word, "error") || ascii_iequal(word, "fatal")) return "error";
  // Errors are tested before warnings, so a line holding both marks is an error. The needles are
  // lower case to match the lowered copy; the reader's own message is matched in its original
  // case.
  if (contains("[error]") || contains("panicked at ") || text.starts_with("Reading process output:") ||
      contains("unhandled exception") || lowered.starts_with("ninja: build stopped") || contains(": error c") ||
      contains(": fatal error") || contains(": error lnk")) {
    return "error";
  }
  if (ascii_iequal(word, "warning") || ascii_iequal(word, "warn")) return "warn";
  if (contains("[warning]") || contains("[warn]") || contains(": warning c") || contains(": warning lnk")) {
    return "warn";
  }
  return "info";
}

}  // namespace

LogLine classify_line(const OutputLine& line, Kind kind) {
  LogLine out{line.source, line.text, "", std::string(classify_level(line.text))};
  out.category = line.source == "launcher" ? "launcher" : (kind == Kind::Play ? "game" : "recompile");
  return out;
}

}  // namespace osprey::launcher
