#pragma once

#include <cstdint>
#include <memory>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/process.hpp"

namespace osprey::platform {

/// A group of child processes that ends together: when the job is dropped
/// (or this process dies), every process in it is killed, with everything it
/// started. Windows: a job object with the kill-on-close limit; start the
/// child, then `assign` it. POSIX: start the child with `Command::job` set,
/// which has a guardian process of the job start it; the guardian is a child
/// subreaper, so every descendant stays within its reach, one that left for a
/// session of its own too, and it kills them all when told to and when the
/// job goes (also when this process is killed). `assign` then only checks
/// that the child was started so.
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
  friend struct JobInternals;  // the POSIX process files' way to start a child inside
  explicit Job(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace osprey::platform
