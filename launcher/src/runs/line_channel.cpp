/*
 * Passes lines from several sending threads to one receiver through a queue under one mutex, with
 * one condition for room and one for lines; each wait also ends when the other side has left, so
 * neither end blocks on a partner that is gone.
 */
#include "runs/line_channel.hpp"

namespace osprey::launcher {

bool LineChannel::send(OutputLine line) {
  std::unique_lock lock(mutex_);
  not_full_.wait(lock, [&] { return queue_.size() < CAPACITY || receiver_gone_; });
  if (receiver_gone_) return false;
  queue_.push_back(std::move(line));
  not_empty_.notify_one();
  return true;
}

void LineChannel::sender_done() {
  std::lock_guard lock(mutex_);
  --senders_;
  not_empty_.notify_one();
}

LineChannel::Got LineChannel::receive(OutputLine& out, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!not_empty_.wait_for(lock, timeout, [&] { return !queue_.empty() || senders_ == 0; })) return Got::Timeout;
  // Waking with an empty queue means that the sender count is zero. Lines still queued when the
  // last sender leaves are handed out before Closed is.
  if (queue_.empty()) return Got::Closed;
  out = std::move(queue_.front());
  queue_.pop_front();
  not_full_.notify_one();
  return Got::Line;
}

void LineChannel::receiver_done() {
  std::lock_guard lock(mutex_);
  receiver_gone_ = true;
  not_full_.notify_all();
}

}  // namespace osprey::launcher
