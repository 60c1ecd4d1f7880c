/*
 * Formats a progress report as one line of text and parses such a line back into its counter, step
 * and detail.
 */
#include "osprey/core/progress_line.hpp"

#include <fmt/format.h>

#include "osprey/core/numbers.hpp"

namespace osprey {

std::string format_progress_line(std::string_view step, std::uint64_t done, std::uint64_t total,
                                 std::string_view detail) {
  return fmt::format("{}{}/{} {}: {}\n", PROGRESS_PREFIX, done, total, step, detail);
}

std::optional<ProgressLine> parse_progress_line(std::string_view line) {
  if (!line.starts_with(PROGRESS_PREFIX)) return std::nullopt;
  const std::string_view rest = line.substr(PROGRESS_PREFIX.size());
  // The counter ends at the first blank, so a step may contain blanks or slashes.
  const auto blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view counter = rest.substr(0, blank);
  const std::string_view tail = rest.substr(blank + 1);
  const auto slash = counter.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto done = parse_u64_digits(counter.substr(0, slash), 10);
  const auto total = parse_u64_digits(counter.substr(slash + 1), 10);
  if (!done || !total) return std::nullopt;
  ProgressLine progress{*done, *total, {}, {}};
  // The first ": " divides the tail: "copy: a: b" gives step "copy" and detail "a: b". A step that
  // itself contains ": " would therefore not survive the round trip.
  if (const auto colon = tail.find(": "); colon != std::string_view::npos) {
    progress.step = tail.substr(0, colon);
    progress.detail = tail.substr(colon + 2);
  } else {
    // Without ": " there is no detail; "copy:", as left when trailing blanks were stripped, gives
    // step "copy".
    std::string_view step = tail;
    while (step.ends_with(':')) step.remove_suffix(1);
    progress.step = step;
  }
  return progress;
}

}  // namespace osprey
