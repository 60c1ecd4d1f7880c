/*
 * Turns a progress line into the status fields and the message that the page shows. The label
 * table fixes both the step numbers and the total, and a check at compile time ties its order to
 * the console program's step list.
 */
#include "runs/progress_status.hpp"

#include <array>

#include <fmt/format.h>

namespace osprey::launcher {
namespace {

struct StepLabel {
  std::string_view key;
  std::string_view label;
};
// The page's steps: the disc check that the launcher's run starts with
// (the console program prints no line for it), then the console program's.
constexpr std::array<StepLabel, STEP_COUNT + 1> STEP_LABELS = {{
    {"disc", "Checking the disc"},
    {STEP_EXTRACT, "Extracting the disc"},
    {STEP_GHIDRA, "Finding functions (Ghidra)"},
    {STEP_MAP, "Building the function map"},
    {STEP_RECOMPILE, "Generating C++"},
    {STEP_STAGE, "Staging the build"},
    {STEP_BUILD, "Compiling the game"},
}};

// Compares each console step with the label one place later, since the disc check takes the first
// entry. A renamed or reordered step then fails the build instead of showing a wrong number or
// label.
constexpr bool follows_the_console_steps() {
  for (std::size_t i = 0; i < STEP_COUNT; ++i) {
    if (STEP_LABELS[i + 1].key != STEP_IDS[i]) return false;
  }
  return true;
}
static_assert(follows_the_console_steps(), "the labels follow the console program's steps in order");

}  // namespace

std::string progress_message(std::string_view step) {
  for (std::size_t i = 0; i < STEP_LABELS.size(); ++i) {
    if (STEP_LABELS[i].key == step) {
      // Numbers count from 1, so STEP_EXTRACT at index 1 reads "Step 2 of …".
      return fmt::format("Step {} of {} · {}", i + 1, STEP_LABELS.size(), STEP_LABELS[i].label);
    }
  }
  return std::string(step);
}

void apply_progress(ProcessStatus& status, ProgressLine progress) {
  status.done = progress.done;
  status.total = progress.total;
  // The message must be built before the next statement moves the step's text away.
  status.message = progress_message(progress.step);
  status.step = std::move(progress.step);
  status.detail = std::move(progress.detail);
}

}  // namespace osprey::launcher
