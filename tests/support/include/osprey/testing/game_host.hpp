#pragma once

// Running the runtime host's main built against the stand-in runtime
// (tests/support/runtime-stand-in), which prints every call it gets.

#include <filesystem>
#include <string>

#include "osprey/platform/process.hpp"
#include "osprey/testing/capture.hpp"

namespace osprey::testing {

/// A path in UTF-8 with forward slashes, as the stand-in runtime prints it.
std::string generic_utf8(const std::filesystem::path& path);

/// Runs the host to its end; its text streams with LF line ends on every
/// system.
platform::OsResult<Captured> run_game_host(const platform::Command& command);

}  // namespace osprey::testing
