#pragma once

#include <string_view>

namespace osprey::pipeline {

/// The log targets of the recompile pipeline: its steps' events, the
/// extraction's and the recompile step's own, and those of `prepare` and `run`, the two commands that
/// drive it.
inline constexpr std::string_view PROGRESS_TARGET = "osprey_pipeline::progress";
inline constexpr std::string_view EXTRACT_TARGET = "osprey_pipeline::extract";
inline constexpr std::string_view RECOMPILE_TARGET = "osprey_pipeline::recompile";
inline constexpr std::string_view PREPARE_TARGET = "osprey_pipeline::prepare";
inline constexpr std::string_view RUN_TARGET = "osprey_pipeline::run";
/// The runs of outside programs (program_run.hpp).
inline constexpr std::string_view PROGRAM_TARGET = "osprey_pipeline::program";

}  // namespace osprey::pipeline
