#pragma once

// Processes left behind: a program that starts one holding its output and
// ends, as cl.exe leaves mspdbsrv.exe, or a game its background helper.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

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

/// The id of the process's parent; none when there is no such process.
std::optional<std::uint32_t> parent_process(std::uint32_t id);

/// Ends the process with this id, if it still runs.
void end_process(std::uint32_t id);

/// Ends the processes whose ids stand-ins added to `pid_file` (their
/// LEAVE_PID knob) when dropped, so that a test leaves nothing running.
class LeftoverEnder {
 public:
  explicit LeftoverEnder(std::filesystem::path pid_file) : pid_file_(std::move(pid_file)) {}
  LeftoverEnder(const LeftoverEnder&) = delete;
  LeftoverEnder& operator=(const LeftoverEnder&) = delete;
  ~LeftoverEnder();

  const std::filesystem::path& pid_file() const { return pid_file_; }
  /// The ids in the file, in the order they were added.
  std::vector<std::uint32_t> ids() const;

 private:
  std::filesystem::path pid_file_;
};

}  // namespace osprey::testing
