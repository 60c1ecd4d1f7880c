#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "host/host_interface.hpp"
#include "osprey/core/error.hpp"
#include "osprey/platform/job.hpp"
#include "runs/run_records.hpp"
#include "settings/config.hpp"

// The process runner: one long run (Play or Recompile) at a time, its child
// kept in a job that kills whatever is left of it when the run ends.
namespace osprey::launcher {

/// The runner's shared record, behind the process lock.
struct ProcessState {
  std::mutex mutex;
  ProcessStatus status;
  std::shared_ptr<osprey::platform::Job> job;
  bool stop_requested = false;
};

struct StartRequest {
  std::filesystem::path program;
  Config config;
  Dirs dirs;
  Kind kind = Kind::Play;
};

/// Starts a run; returns once the child runs. Its progress and end arrive
/// as `process-status` and `process-log` events.
Status start_run(const std::shared_ptr<ProcessState>& state, const std::shared_ptr<Host>& host,
                 const StartRequest& request);
/// Ends the active run; "Nothing is running." when there is none.
Status stop_run(ProcessState& state);
ProcessStatus status_snapshot(ProcessState& state);
bool is_busy(ProcessState& state);

/// Milliseconds since 1970-01-01 UTC; 0 for a clock set before then.
std::uint64_t now_unix_ms();

}  // namespace osprey::launcher
