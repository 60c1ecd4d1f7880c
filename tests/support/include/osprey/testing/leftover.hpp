#pragma once

// Processes left behind: a program that starts one holding its output and
// ends, as cl.exe leaves mspdbsrv.exe, or a game its background helper.

#include <cstdint>
#include <optional>

#include "osprey/platform/process.hpp"

namespace osprey::testing {

/// Starts `command` with this process's standard output and error as its
/// own, so that it still holds them once this process has ended, and does
/// not wait for it. Gives its id; none when it could not start.
std::optional<std::uint32_t> leave_behind(platform::Command command);

/// Leaves this process's group and session (POSIX setsid), ignores the
/// polite signals and keeps no descriptor but the standard three, as a
/// daemon would; a Windows process has nothing to leave.
void leave_session();

/// Whether the process with this id still runs (a zombie does not).
bool process_alive(std::uint32_t id);

}  // namespace osprey::testing
