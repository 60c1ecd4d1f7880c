#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/os_handle.hpp"

namespace osprey::platform {

class Job;

enum class Stdio { Pipe, Inherit, Null };

/// What to start. Standard input is always the null device.
struct Command {
  std::filesystem::path program;
  /// Arguments in UTF-8. On Windows they are quoted by the usual rules; a
  /// .bat or .cmd program runs through `cmd.exe /d /s /c`, its arguments
  /// quoted against cmd.exe too (one with a line break is refused).
  std::vector<std::string> args;
  /// Text appended verbatim after the quoted program and `args` (Windows
  /// raw command-line mode, e.g. for `cmd.exe /d /s /c "..."`); POSIX splits
  /// it by the Windows rules into further arguments.
  std::optional<std::string> raw_args;
  /// The child's whole environment; none inherits this process's.
  std::optional<Environment> env;
  /// The child's working folder; none inherits this process's.
  std::optional<std::filesystem::path> cwd;
  Stdio out = Stdio::Pipe;
  Stdio err = Stdio::Pipe;
  /// POSIX: the job to start the child inside (see Job); the child also
  /// leads a process group of its own. Windows ignores it: there a started
  /// child is put into its job with Job::assign.
  Job* job = nullptr;
};

/// Ends waiting reads of the pipes it is given to, from any thread: once
/// stopped, a read with it gives up at once, also one that is waiting for
/// the child to write. POSIX: an eventfd polled beside the pipe; Windows: an
/// event waited on beside the pipe's overlapped read.
class ReadStop {
 public:
  static OsResult<ReadStop> create();

  /// Wakes every read waiting with this stop; later reads give up at once.
  void stop();

  std::intptr_t handle() const { return handle_.get(); }

 private:
  explicit ReadStop(OsHandle handle) : handle_(std::move(handle)) {}
  OsHandle handle_;
};

/// The read end of a child's output pipe. Owns the handle; closing it makes
/// the child's further writes fail instead of blocking.
class PipeReader {
 public:
  explicit PipeReader(std::intptr_t handle) : handle_(handle) {}

  /// Reads up to buffer.size() bytes; 0 means the end of the stream.
  /// Interrupted reads are retried.
  OsResult<std::size_t> read(std::span<char> buffer);
  /// The same, but gives none once `stop` is stopped, also while it waits.
  OsResult<std::optional<std::size_t>> read(std::span<char> buffer, const ReadStop& stop);
  void close() {
    handle_.reset();
    event_.reset();
  }

 private:
  OsHandle handle_;
  OsHandle event_;  ///< Windows: the event of its overlapped reads, made on first use
};

/// A started child process.
class Child {
 public:
  static OsResult<Child> spawn(const Command& command);

  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  /// The piped streams, each handed out once.
  std::optional<PipeReader> take_stdout();
  std::optional<PipeReader> take_stderr();

  /// The exit code if the child has ended, without waiting.
  OsResult<std::optional<int>> try_wait();
  /// Waits up to `limit` for the child to end: its exit code, or none when
  /// it still runs then.
  OsResult<std::optional<int>> wait_for(std::chrono::milliseconds limit);
  /// Waits for the child to end and gives its exit code.
  OsResult<int> wait();
  /// Ends the child at once.
  OsResult<void> kill();

  std::uint32_t id() const;

  struct State;

 private:
  explicit Child(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

/// Quotes one argument by the rules that CommandLineToArgvW and the C runtime
/// undo (the result may be the argument itself).
std::string quote_windows_arg(std::string_view arg);
/// Splits a command line by the same rules (the inverse of quoting).
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace osprey::platform
