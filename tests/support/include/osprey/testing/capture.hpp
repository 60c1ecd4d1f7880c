#pragma once

#include <string>
#include <vector>

#include "osprey/platform/process.hpp"

namespace osprey::testing {

/// What a finished child left behind.
struct Captured {
  int code = -1;
  std::string out;
  std::string err;
};

/// Runs a command to its end, draining both streams on their own threads so
/// that neither pipe can fill up and stall the child.
platform::OsResult<Captured> run_captured(const platform::Command& command);

/// The text split at line feeds, without them (no empty last piece).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace osprey::testing
