#include "runs/run_supervisor.hpp"

#include <chrono>
#include <optional>

#include "runs/line_classification.hpp"
#include "runs/log_batch.hpp"
#include "runs/progress_status.hpp"
#include "runs/run_outcome.hpp"

namespace osprey::launcher {
namespace {

using Clock = std::chrono::steady_clock;
using osprey::platform::OsResult;

/// Watches for the child's end while the output is read: looks at most once
/// per batch interval, and once the child has ended (or its wait failed)
/// stops the readers when the grace period has passed.
class ExitWatch {
 public:
  explicit ExitWatch(osprey::pipeline::ProgramRun& run) : run_(run) {}

  /// Looks again when it is time; true when the wait has just failed.
  bool look() {
    const auto now = Clock::now();
    if (ended_) {
      if (grace_end_ && now >= *grace_end_) {
        run_.stop_reading();
        grace_end_.reset();
      }
      return false;
    }
    if (now - last_look_ < LogBatch::INTERVAL) return false;
    last_look_ = now;
    auto code = run_.wait_for(std::chrono::milliseconds(0));
    if (code && !*code) return false;
    ended_ = code ? OsResult<int>(**code) : OsResult<int>(std::unexpected(std::move(code.error())));
    grace_end_ = now + osprey::pipeline::READER_GRACE;
    return !*ended_;
  }

  /// How the child ended: what the watch saw, else the door's final wait.
  OsResult<int> result() {
    if (ended_ && !*ended_) return *ended_;
    auto end = run_.finish(std::chrono::milliseconds(0));
    if (!end) return std::unexpected(std::move(end.error()));
    return end->exit_code;
  }

 private:
  osprey::pipeline::ProgramRun& run_;
  std::optional<OsResult<int>> ended_;
  std::optional<Clock::time_point> grace_end_;
  Clock::time_point last_look_ = Clock::now() - LogBatch::INTERVAL;
};

}  // namespace

void supervise_run(std::shared_ptr<ProcessState> state, std::shared_ptr<Host> host, Kind kind,
                   osprey::pipeline::ProgramRun run, std::shared_ptr<LineChannel> channel,
                   std::shared_ptr<RunLog> log) {
  LogBatch batch(*log, *host, kind);
  ExitWatch exit(run);
  while (true) {
    OutputLine line;
    const auto got = channel->receive(line, LogBatch::INTERVAL);
    if (got == LineChannel::Got::Closed) break;  // both readers are done: none waits in a send
    if (got == LineChannel::Got::Timeout) {
      batch.idle();
    } else {
      if (auto progress = parse_progress_line(line.text)) {
        std::lock_guard lock(state->mutex);
        apply_progress(state->status, std::move(*progress));
        emit_status(*host, state->status);
      }
      batch.add(std::move(line));
    }
    if (exit.look()) {
      // Nothing can tell when the child ends now, nor end what it started
      // once it has: the job ends them all at once.
      std::lock_guard lock(state->mutex);
      if (state->job) (void)state->job->terminate(1);
    }
  }
  batch.finish();
  const auto waited = exit.result();

  bool stop_requested = false;
  {
    std::lock_guard lock(state->mutex);
    stop_requested = state->stop_requested;
  }
  const Outcome outcome = choose_outcome(kind, waited, stop_requested);
  log->write_outcome(outcome.message);
  LogLine final_line = classify_line({outcome.message, "launcher"}, kind);
  if (outcome.failed) final_line.level = "error";
  emit_log_lines(*host, {final_line});

  std::lock_guard lock(state->mutex);
  state->job.reset();  // the last reference: whatever is still in the job dies
  ProcessStatus& status = state->status;
  status.active = false;
  status.failed = outcome.failed;
  status.cancelled = stop_requested;
  status.exit_code = outcome.exit_code;
  status.message = outcome.message;
  emit_status(*host, status);
}

}  // namespace osprey::launcher
