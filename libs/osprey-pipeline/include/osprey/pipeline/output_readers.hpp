#pragma once

// Line handlers for the readers of a program's output (program_run.hpp):
// the whole text of a stream, a log shared by both streams, and the game's
// tee to the console and its log.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "osprey/pipeline/program_run.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::pipeline {

/// A handler that appends every line, followed by a line feed, to `text`,
/// which must outlive the run.
LineHandler read_all_lines(std::string& text);

class BufferedWriter;

/// When a shared log's lines reach its file.
enum class LogFlush {
  EachLine,  ///< at once: a log that a user follows while the program runs (the game's)
  WhenFull,  ///< in large writes, and when the log is let go: a tool's log, read afterwards
};

/// A log file that the readers of both streams of a program append to. Share
/// it through a shared_ptr: the file closes, with what it still buffers
/// written out, when the last holder lets go.
class SharedLog {
 public:
  /// Creates the log file or empties the existing one; its lines reach it
  /// at once (LogFlush::EachLine).
  static platform::OsResult<std::shared_ptr<SharedLog>> create(const std::filesystem::path& path);

  SharedLog(platform::WriteFile file, LogFlush flush);
  SharedLog(const SharedLog&) = delete;
  SharedLog& operator=(const SharedLog&) = delete;
  ~SharedLog();

  /// Appends `text` in one write under the log's lock, so that lines of the
  /// two streams never mix inside a line.
  platform::OsResult<void> append(std::string_view text);
  /// Appends the line and a line feed the same way.
  platform::OsResult<void> append_line(std::string_view line);

 private:
  platform::OsResult<void> write(std::string_view text);

  std::mutex mutex_;
  platform::WriteFile file_;
  std::unique_ptr<BufferedWriter> buffer_;  ///< for LogFlush::WhenFull
  std::string entry_;  ///< the line being written, kept for its buffer
};

/// A handler that appends each line to the log; a line that cannot be
/// written is dropped and the stream read on.
LineHandler append_to_log(std::shared_ptr<SharedLog> log);

/// A handler that copies each line of the game's stream to standard output
/// and to the log. Failed writes are ignored and the stream is read on, so
/// the game never blocks on a full pipe; once standard output has failed,
/// lines go to the log only.
LineHandler tee_game_output(std::shared_ptr<SharedLog> log);

}  // namespace osprey::pipeline
