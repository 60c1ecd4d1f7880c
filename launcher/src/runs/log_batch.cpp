/*
 * Gathers output lines and passes them on in groups, first to the log and then to the host,
 * restarting the interval after a flush from add or idle.
 */
#include "runs/log_batch.hpp"

#include "runs/line_classification.hpp"

namespace osprey::launcher {

void LogBatch::add(OutputLine line) {
  lines_.push_back(std::move(line));
  // After a quiet spell of 100 ms or more a single line goes out at once; within the interval
  // lines gather until 256 wait.
  if (lines_.size() >= MAX_LINES || Clock::now() - last_flush_ >= INTERVAL) {
    flush();
    last_flush_ = Clock::now();
  }
}

void LogBatch::idle() {
  if (lines_.empty()) return;
  flush();
  last_flush_ = Clock::now();
}

void LogBatch::finish() {
  if (!lines_.empty()) flush();
}

void LogBatch::flush() {
  std::vector<LogLine> classified;
  classified.reserve(lines_.size());
  for (const auto& line : lines_) classified.push_back(classify_line(line, kind_));
  log_.write_lines(lines_);
  emit_log_lines(host_, classified);
  lines_.clear();
}

}  // namespace osprey::launcher
