#include "osprey/pipeline/progress.hpp"

#include <algorithm>
#include <string>

#include "osprey/core/log.hpp"
#include "osprey/core/progress_line.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::pipeline {

void start_step(std::string_view step) { log::info(PROGRESS_TARGET, "{}: started", step); }

void finish_step(std::string_view step, std::string_view detail) {
  log::info(PROGRESS_TARGET, "{}: {}", step, detail);
  print_progress(step, 1, 1, detail);
}

void skip_step(std::string_view step, std::string_view reason) {
  log::info(PROGRESS_TARGET, "{}: skipped, {}", step, reason);
  print_progress(step, 1, 1, reason);
}

std::string progress_line(std::string_view step, std::uint64_t done, std::uint64_t total, std::string_view detail) {
  total = std::max<std::uint64_t>(total, 1);
  done = std::min(done, total);
  // One progress line is one line: a line break in the detail would start a
  // line that the launcher cannot read.
  std::string text(detail);
  std::ranges::replace(text, '\n', ' ');
  std::ranges::replace(text, '\r', ' ');
  return format_progress_line(step, done, total, text);
}

void print_progress(std::string_view step, std::uint64_t done, std::uint64_t total, std::string_view detail) {
  // A closed standard output must not stop a stage.
  (void)platform::write_stdout_locked(progress_line(step, done, total, detail));
}

}  // namespace osprey::pipeline
