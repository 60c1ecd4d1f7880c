#pragma once

// The one way osprey runs an outside program and reads its output: the
// program starts with its streams piped, one reader thread per piped stream
// hands whole lines to that stream's handler, and the caller waits for the
// exit, bounded or not. Once the program has exited, its readers get a short
// grace period to reach the ends of their streams; a process that it left
// behind holding them (Visual Studio's mspdbsrv.exe, a game's background
// helper) then no longer holds osprey: the readers are stopped, every line
// read so far is kept, and a warning names the program.
//
//   auto run = ProgramRun::start(command, {.on_line = to_log}, {.tail_lines = 40});
//   if (!run) return fail(run.error().to_error().context("starting ..."));
//   while (true) {
//     auto code = run->wait_for(2s);         // the step's progress cadence
//     if (!code) return ...;
//     if (*code) break;
//     print_progress(...);
//   }
//   auto end = run->finish();                // the grace period, then the lines
//
// Whether a process left behind is ended is the caller's choice: start the
// program inside a platform::Job and drop the job after finish().

#include <chrono>
#include <expected>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/line_assembler.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/process.hpp"

namespace osprey::pipeline {

/// The size of the readers' read buffer.
inline constexpr std::size_t LINE_READ_BUFFER = 8192;
/// How long the readers may go on reading once the program has exited.
inline constexpr std::chrono::milliseconds READER_GRACE{1500};

/// Takes one line of a stream, on that stream's reader thread: UTF-8 text
/// (each invalid sequence as U+FFFD), without its line end.
using LineHandler = std::function<void(std::string_view line)>;

/// How one piped stream is read.
struct StreamReading {
  /// Every line in order; none: the lines are only kept in the tail.
  LineHandler on_line;
  /// The longest line passed on whole (osprey/core/line_assembler.hpp).
  LineCap cap{};
  /// How many of the last lines to keep; 0 keeps none.
  std::size_t tail_lines = 0;
  /// Called on the reader thread once the stream has ended or been stopped,
  /// after the last line, with the read error that ended it if one did.
  std::function<void(const std::optional<platform::OsError>& read_error)> on_end;
};

/// The last lines of a stream, oldest first, and how many came before them.
struct OutputTail {
  std::vector<std::string> lines;
  std::uint64_t left_out = 0;
};

/// What a stream's reader did.
struct StreamEnd {
  OutputTail tail;
  /// The read error that ended the stream, if one did.
  std::optional<platform::OsError> read_error;
  /// The handler failed (threw); the stream was drained without it.
  bool handler_failed = false;
  /// Osprey stopped reading before the end of the stream.
  bool stopped = false;
};

/// How a run ended: the program's exit code and what its readers did.
struct ProgramEnd {
  int exit_code = 0;
  StreamEnd out;
  StreamEnd err;

  /// A process that the program left behind still held its output.
  bool output_held() const { return out.stopped || err.stopped; }
};

/// Why a program could not be run: the system's error, and whether it was
/// the readers' threads that could not be had (the program had started and
/// was ended again) rather than the program itself.
struct StartError : platform::OsError {
  bool readers_failed = false;
};

/// One started program and the readers of its piped streams. Dropping it
/// stops and joins the readers (closing their pipes) but leaves the
/// program running.
class ProgramRun {
 public:
  /// Starts the command and a reader for each of its streams that is
  /// piped (Command::out and err); `out` and `err` say how each is read.
  /// When a reader cannot be started, the program is ended again.
  static std::expected<ProgramRun, StartError> start(const platform::Command& command, StreamReading out = {},
                                              StreamReading err = {});

  ProgramRun(ProgramRun&&) noexcept;
  ProgramRun& operator=(ProgramRun&&) noexcept;
  ~ProgramRun();

  /// The started program: for its id, to end it, or to put it into a job.
  platform::Child& child();

  /// Waits up to `limit` for the exit: the exit code, or none while it runs.
  platform::OsResult<std::optional<int>> wait_for(std::chrono::milliseconds limit);
  /// Waits up to `limit` for both readers to reach the ends of their streams.
  bool wait_for_readers(std::chrono::milliseconds limit);
  /// Ends both readers now, from any thread: each gives its last line to its
  /// handler, closes its pipe and ends.
  void stop_reading();

  /// Waits for the exit, then gives the readers `grace` to reach the ends of
  /// their streams; readers still reading then are stopped, and a warning
  /// says that a process the program started still holds its output.
  /// Returns the exit code and the readers' ends. A failed wait stops the
  /// readers at once and is returned.
  platform::OsResult<ProgramEnd> finish(std::chrono::milliseconds grace = READER_GRACE);

  struct Shared;

 private:
  explicit ProgramRun(std::unique_ptr<Shared> shared);
  void join_readers();
  std::unique_ptr<Shared> shared_;
};

/// The warning logged when a process left behind by `program` still holds
/// its output.
std::string output_held_warning(std::string_view program);

}  // namespace osprey::pipeline
