#pragma once

#include <memory>

#include "host/host_interface.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "runs/line_channel.hpp"
#include "runs/run_log.hpp"
#include "runs/runner.hpp"

namespace osprey::launcher {

/// The supervisor thread's body for one run, whose readers send to
/// `channel`: turns progress lines into statuses and passes every line to
/// the log batch. Once the child has exited, its readers get the door's
/// grace period to reach the ends of its streams; a process it left behind
/// holding them is then no longer waited for, and dies with the job when
/// the run ends. A wait that fails (the job's guardian gone) ends the job's
/// processes at once. Then it writes and sends the outcome and sets the
/// final status.
void supervise_run(std::shared_ptr<ProcessState> state, std::shared_ptr<Host> host, Kind kind,
                   osprey::pipeline::ProgramRun run, std::shared_ptr<LineChannel> channel,
                   std::shared_ptr<RunLog> log);

}  // namespace osprey::launcher
