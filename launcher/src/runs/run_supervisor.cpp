#include "runs/run_supervisor.hpp"

#include <optional>
#include <thread>
#include <vector>

#include "runs/line_channel.hpp"
#include "runs/line_classification.hpp"
#include "runs/log_batch.hpp"
#include "runs/output_pump.hpp"
#include "runs/progress_status.hpp"
#include "runs/run_outcome.hpp"

namespace osprey::launcher {

void supervise_run(std::shared_ptr<ProcessState> state, std::shared_ptr<Host> host, Kind kind,
                   osprey::platform::Child child, std::shared_ptr<RunLog> log) {
  LineChannel channel(2);
  std::vector<std::thread> readers;
  auto start_reader = [&](std::optional<osprey::platform::PipeReader> pipe, const char* source) {
    if (!pipe) {
      channel.sender_done();
      return;
    }
    readers.emplace_back(pump_output, std::move(*pipe), std::string(source), std::ref(channel));
  };
  start_reader(child.take_stdout(), "stdout");
  start_reader(child.take_stderr(), "stderr");

  LogBatch batch(*log, *host, kind);
  while (true) {
    OutputLine line;
    const auto got = channel.receive(line, LogBatch::INTERVAL);
    if (got == LineChannel::Got::Closed) break;
    if (got == LineChannel::Got::Timeout) {
      batch.idle();
      continue;
    }
    if (auto progress = parse_progress_line(line.text)) {
      std::lock_guard lock(state->mutex);
      apply_progress(state->status, std::move(*progress));
      emit_status(*host, state->status);
    }
    batch.add(std::move(line));
  }
  batch.finish();
  channel.receiver_done();
  for (auto& reader : readers) reader.join();
  const auto waited = child.wait();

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
