#pragma once

#include <string>
#include <string_view>

#include "osprey/core/progress_line.hpp"
#include "runs/run_records.hpp"

namespace osprey::launcher {

/// "Step {} of {} · {}" with the step's number, the number of steps the page
/// shows and its label, for a known step; else the step itself.
std::string progress_message(std::string_view step);

/// Takes a progress line into the status: its numbers, step and detail,
/// and the message for its step.
void apply_progress(ProcessStatus& status, ProgressLine progress);

}  // namespace osprey::launcher
