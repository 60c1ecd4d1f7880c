#pragma once

#include <cstdint>
#include <memory>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/process.hpp"

namespace osprey::platform {

/// A group of child processes that ends together: when the job is dropped
/// (or this process dies), every process in it is killed, its own children
/// too. Windows: a job object with the kill-on-close limit. POSIX: each child
/// leads its own process group (start it with `Command::own_process_group`),
/// and a small guardian process kills the groups once the job's pipe closes,
/// which also happens when this process is killed.
class Job {
 public:
  /// Creates the job (CreateJobObjectW; the guardian on POSIX).
  static OsResult<Job> create();
  /// Sets the kill-on-close limit (SetInformationJobObject; POSIX always has it).
  OsResult<void> set_kill_on_close();
  /// Puts a started child into the job.
  OsResult<void> assign(const Child& child);
  /// Ends every process in the job now.
  OsResult<void> terminate(std::uint32_t exit_code);

  Job(Job&&) noexcept;
  Job& operator=(Job&&) noexcept;
  ~Job();

  struct State;

 private:
  explicit Job(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace osprey::platform
