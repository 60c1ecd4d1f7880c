#pragma once

#include <memory>

#include "host/host_interface.hpp"
#include "osprey/platform/process.hpp"
#include "runs/run_log.hpp"
#include "runs/runner.hpp"

namespace osprey::launcher {

/// The supervisor thread's body for one run: reads the child's two streams
/// on two reader threads, turns progress lines into statuses, passes every
/// line to the log batch, and when the output has ended and the child has
/// exited, writes and sends the outcome and sets the final status.
void supervise_run(std::shared_ptr<ProcessState> state, std::shared_ptr<Host> host, Kind kind,
                   osprey::platform::Child child, std::shared_ptr<RunLog> log);

}  // namespace osprey::launcher
