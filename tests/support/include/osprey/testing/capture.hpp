#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/platform/process.hpp"

namespace osprey::testing {

/// What a finished child left behind.
struct Captured {
  int code = -1;
  std::string out;
  std::string err;
};

/// A started child whose two streams are drained on threads of their own,
/// so that neither pipe can fill up and stall it, and whose output can be
/// watched while it runs.
class CapturingChild {
 public:
  static platform::OsResult<CapturingChild> start(const platform::Command& command);

  CapturingChild(CapturingChild&&) noexcept;
  CapturingChild& operator=(CapturingChild&&) noexcept;
  ~CapturingChild();

  /// Waits until standard output holds `text`; false when the output ended
  /// or `timeout` passed first.
  bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout = std::chrono::minutes(2));
  /// Ends the child at once.
  platform::OsResult<void> kill();
  /// Waits for the child and both streams to end.
  platform::OsResult<Captured> finish();

  struct State;

 private:
  explicit CapturingChild(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

/// Runs a command to its end, capturing both streams.
platform::OsResult<Captured> run_captured(const platform::Command& command);

/// The text split at line feeds, without them (no empty last piece).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace osprey::testing
