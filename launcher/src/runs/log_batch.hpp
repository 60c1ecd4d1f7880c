#pragma once

#include <chrono>
#include <vector>

#include "host/host_interface.hpp"
#include "runs/line_channel.hpp"
#include "runs/run_log.hpp"
#include "runs/run_records.hpp"

namespace osprey::launcher {

/// A run's output lines on their way to `launcher.log` and the page: each
/// flush writes the waiting lines to the log and sends them, classified, as
/// one `process-log` event, so that a burst of output costs one event.
/// Belongs to the supervisor thread.
class LogBatch {
 public:
  static constexpr std::size_t MAX_LINES = 256;
  static constexpr std::chrono::milliseconds INTERVAL{100};

  LogBatch(RunLog& log, Host& host, Kind kind) : log_(log), host_(host), kind_(kind) {}

  /// Adds a line; flushes when MAX_LINES wait or INTERVAL has passed since
  /// the last flush.
  void add(OutputLine line);
  /// No line came for INTERVAL: flushes what waits.
  void idle();
  /// The output has ended: flushes what is left.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  void flush();

  RunLog& log_;
  Host& host_;
  Kind kind_;
  std::vector<OutputLine> lines_;
  Clock::time_point last_flush_ = Clock::now();
};

}  // namespace osprey::launcher
