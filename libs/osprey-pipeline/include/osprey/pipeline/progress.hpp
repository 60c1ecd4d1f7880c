#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "osprey/core/progress_line.hpp"
#include "osprey/pipeline/log_targets.hpp"

namespace osprey::pipeline {

/// Logs "{step}: started".
void start_step(std::string_view step);
/// Logs "{step}: {detail}" and prints the progress line 1/1 with the detail.
void finish_step(std::string_view step, std::string_view detail);
/// Logs "{step}: skipped, {reason}" and prints the progress line 1/1 with the reason.
void skip_step(std::string_view step, std::string_view reason);

/// The text of one progress line, line feed included, with the clamping and
/// line-break rule of print_progress applied.
std::string progress_line(std::string_view step, std::uint64_t done, std::uint64_t total, std::string_view detail);

/// Prints "PROGRESS {done}/{total} {step}: {detail}" on standard output as
/// one locked write and flush. A total of 0 counts as 1 and `done` is capped
/// at the total; line feeds in the detail become spaces. Never fails: a
/// closed standard output is ignored.
void print_progress(std::string_view step, std::uint64_t done, std::uint64_t total, std::string_view detail);

}  // namespace osprey::pipeline
