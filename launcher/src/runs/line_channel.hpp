#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace osprey::launcher {

/// One line from a reader thread: its text and "stdout" or "stderr".
struct OutputLine {
  std::string text;
  std::string source;
};

/// A bounded queue of lines between a run's two readers and its supervisor.
/// It closes when every sender is done; a full queue blocks the senders, and
/// with them the child's writes.
class LineChannel {
 public:
  static constexpr std::size_t CAPACITY = 4096;

  explicit LineChannel(int senders) : senders_(senders) {}

  /// Blocks while the channel is full; false once the receiver is gone.
  bool send(OutputLine line);
  /// A sender has sent its last line.
  void sender_done();

  enum class Got { Line, Timeout, Closed };
  /// Waits up to `timeout` for the next line.
  Got receive(OutputLine& out, std::chrono::milliseconds timeout);
  /// The receiver takes no more lines: blocked and later sends fail.
  void receiver_done();

 private:
  std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<OutputLine> queue_;
  int senders_;
  bool receiver_gone_ = false;
};

}  // namespace osprey::launcher
