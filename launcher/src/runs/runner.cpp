/*
 * Starts and stops the launcher's runs and answers questions about the current one. A start checks
 * the request, launches the child inside a job, records the run in the shared state and hands the
 * rest to a detached supervisor thread. That thread later clears the active flag, which allows the
 * next start. Access to the shared state here goes through its mutex.
 */
#include "runs/runner.hpp"

#include <thread>

#include "cli/cli_command.hpp"
#include "osprey/platform/env.hpp"
#include "runs/line_channel.hpp"
#include "runs/output_pump.hpp"
#include "runs/run_log.hpp"
#include "runs/run_supervisor.hpp"

namespace osprey::launcher {

std::uint64_t now_unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A system clock set before 1970 gives a negative count, which would wrap to a huge number in
  // the cast.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Status start_run(const std::shared_ptr<ProcessState>& state, const std::shared_ptr<Host>& host,
                 const StartRequest& request) {
  const Config& config = request.config;
  if (config.paths.iso.empty()) return fail("Choose your Manhunt disc image first.");
  if (auto s = check_iso_path(config.paths.iso); !s) return s;
  auto log = RunLog::open(effective_data_dir(config, request.dirs));
  if (!log) return fail(std::move(log.error()));

  // Held from the busy check until the new status is set, so two starts at once cannot both pass
  // the check. The log is opened before this, but its header is written only once the run is
  // accepted.
  std::unique_lock lock(state->mutex);
  if (state->status.active) return fail("OSPREY is already busy. Stop it first.");
  auto command = cli_command(request.program, config, request.dirs);
  command.args = {request.kind == Kind::Play ? "run" : "prepare", config.paths.iso};
  command.out = osprey::platform::Stdio::Pipe;
  command.err = osprey::platform::Stdio::Pipe;
  (*log)->write_header(now_unix_ms(), request.kind, request.program, config.paths.iso);

  auto job = osprey::platform::Job::create();
  if (!job) return fail(job.error().to_error().context("Creating a job object"));
  // Closing the last handle then ends whatever is still in the job; the supervisor relies on this
  // when it drops its reference at the end of a run.
  if (auto s = job->set_kill_on_close(); !s) return fail(s.error().to_error().context("Configuring the job object"));
  auto shared_job = std::make_shared<osprey::platform::Job>(std::move(*job));
  command.job = shared_job.get();
  // Two senders, one for each pipe: the channel closes only after both have reported their end.
  auto channel = std::make_shared<LineChannel>(2);
  auto run =
      osprey::pipeline::ProgramRun::start(command, pump_output("stdout", channel), pump_output("stderr", channel));
  if (!run) {
    return fail(run.error().to_error().context(
        fmt::format("Starting {}", osprey::platform::path_to_utf8(request.program))));
  }
  // The child already runs at this point, so a failure has to kill it and wait for it before
  // returning.
  if (auto s = shared_job->assign(run->child()); !s) {
    channel->receiver_done();  // the readers, stopped when `run` goes, never wait on it
    (void)run->child().kill();
    (void)run->child().wait();
    return fail(s.error().to_error().context("Adding the process to its job object"));
  }
  state->job = std::move(shared_job);
  // A flag left over from an earlier stop would make this run's failure look like a requested
  // stop.
  state->stop_requested = false;
  ProcessStatus& status = state->status;
  status = ProcessStatus{};
  status.kind = request.kind;
  status.active = true;
  status.message = request.kind == Kind::Play ? "Starting Manhunt…" : "Starting the recompile…";
  status.started_at = now_unix_ms();
  // Sent before the supervisor thread exists, so the starting status reaches the host ahead of
  // that run's progress.
  emit_status(*host, status);
  lock.unlock();

  // The thread takes over the run and holds its own shared references to the state, host, channel
  // and log, so they outlive this call.
  std::thread(supervise_run, state, host, request.kind, std::move(*run), std::move(channel), std::move(*log)).detach();
  return {};
}

Status stop_run(ProcessState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.status.active) return fail("Nothing is running.");
  // Set before the job is ended and under the same lock, so the supervisor finds it when it
  // chooses the outcome. The status stays active until the supervisor has finished, and a start
  // before then is still refused.
  state.stop_requested = true;
  if (state.job) (void)state.job->terminate(1);
  return {};
}

ProcessStatus status_snapshot(ProcessState& state) {
  std::lock_guard lock(state.mutex);
  return state.status;
}

bool is_busy(ProcessState& state) {
  std::lock_guard lock(state.mutex);
  return state.status.active;
}

}  // namespace osprey::launcher
