#pragma once

namespace osprey::cli {

/// The process's exit code. `run` passes the game's own code through as
/// `static_cast<ExitCode>(code)`.
enum class ExitCode : int {
  Success = 0,
  /// The error report of a failed command.
  Failure = 1,
  /// A command line the parser refused (also bare `osprey`).
  Usage = 2,
  /// A disc or PC that `inspect` or `doctor` reported as not usable.
  NotUsable = 2,
  /// A broken invariant, a failed write to standard output, out of memory.
  Internal = 101,
};

constexpr int to_int(ExitCode code) { return static_cast<int>(code); }

}  // namespace osprey::cli
