/*
 * Runs a child process and collects its standard output and standard error as text. The start call
 * spawns the child and gives each pipe a reader thread, which appends to a shared State under one
 * mutex; wait_for_output sleeps on the condition variable those threads signal. finish joins the
 * readers, waits for the child and moves the text out. It also gives up the State, so
 * wait_for_output and kill must come before it.
 */
#include "osprey/testing/capture.hpp"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace osprey::testing {

// Lives on the heap because the reader threads keep a reference to it: moving a CapturingChild
// moves only the pointer. The threads are declared last, so they are destroyed, and thereby
// joined, before the strings and mutex they use.
struct CapturingChild::State {
  explicit State(platform::Child started) : child(std::move(started)) {}

  platform::Child child;
  std::mutex mutex;
  std::condition_variable grown;
  std::string out;
  std::string err;
  bool out_ended = false;
  std::jthread out_reader;
  std::jthread err_reader;

  /// Appends everything the pipe gives to `text` until its end.
  void drain(std::optional<platform::PipeReader> pipe, std::string& text, bool* ended) {
    std::array<char, 4096> buffer{};
    while (pipe) {
      // An error and a zero-byte read both end the loop. The read runs without the lock, so a
      // silent pipe holds up neither the other reader nor a waiting test.
      auto n = pipe->read(buffer);
      if (!n || *n == 0) break;
      const std::lock_guard lock(mutex);
      text.append(buffer.data(), *n);
      grown.notify_all();
    }
    // Reached even when there was no pipe, so a waiter wakes up instead of sitting out its
    // timeout.
    const std::lock_guard lock(mutex);
    if (ended != nullptr) *ended = true;
    grown.notify_all();
  }

  void join() {
    if (out_reader.joinable()) out_reader.join();
    if (err_reader.joinable()) err_reader.join();
  }
};

CapturingChild::CapturingChild(std::unique_ptr<State> state) : state_(std::move(state)) {}
CapturingChild::CapturingChild(CapturingChild&&) noexcept = default;
CapturingChild& CapturingChild::operator=(CapturingChild&&) noexcept = default;

CapturingChild::~CapturingChild() {
  if (!state_) return;
  // A child still running when its test gives up must not outlive it.
  (void)state_->child.kill();
  // The readers return only once their pipes end, hence the kill before this.
  state_->join();
  (void)state_->child.wait();
}

platform::OsResult<CapturingChild> CapturingChild::start(const platform::Command& command) {
  auto child = platform::Child::spawn(command);
  if (!child) return std::unexpected(child.error());
  auto state = std::make_unique<State>(std::move(*child));
  State& s = *state;
  s.out_reader = std::jthread([&s, pipe = s.child.take_stdout()]() mutable { s.drain(std::move(pipe), s.out, &s.out_ended); });
  s.err_reader = std::jthread([&s, pipe = s.child.take_stderr()]() mutable { s.drain(std::move(pipe), s.err, nullptr); });
  return CapturingChild(std::move(state));
}

bool CapturingChild::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->grown.wait_for(lock, timeout, [&] {
    // The end of output also stops the wait, so the text is searched for once more below to tell
    // the two cases apart.
    return state_->out.find(text) != std::string::npos || state_->out_ended;
  }) && state_->out.find(text) != std::string::npos;
}

platform::OsResult<void> CapturingChild::kill() { return state_->child.kill(); }

platform::OsResult<Captured> CapturingChild::finish() {
  // After the join no thread touches the strings, so they can be moved out without the lock.
  state_->join();
  auto code = state_->child.wait();
  if (!code) return std::unexpected(code.error());
  Captured captured;
  captured.code = *code;
  captured.out = std::move(state_->out);
  captured.err = std::move(state_->err);
  state_.reset();
  return captured;
}

platform::OsResult<Captured> run_captured(const platform::Command& command) {
  auto child = CapturingChild::start(command);
  if (!child) return std::unexpected(child.error());
  return child->finish();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    // Without a further line feed, nl - start is larger than what remains and substr stops at the
    // end of the text. "a\n\nb" gives "a", "" and "b".
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace osprey::testing
