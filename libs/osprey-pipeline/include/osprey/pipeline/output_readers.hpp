#pragma once

// Thread bodies that drain a child's piped output. The caller starts the
// thread, moves the pipe into it (the reader owns it and closes it when the
// stream ends) and joins it for the result:
//
//   std::string text;
//   std::thread reader([&text, pipe = child.take_stderr()]() mutable {
//     text = read_all_lines(std::move(pipe));
//   });
//   ... wait for the child ...
//   reader.join();
//
// Lines end at a line feed (a carriage return right before it is dropped too);
// a last line without one counts. A line over MAX_LINE_BYTES keeps its head and
// LINE_CUT_MARK (osprey/core/line_assembler.hpp). A line that is not valid
// UTF-8 is passed on with each invalid sequence replaced by U+FFFD, and the
// lines after it as they come: the stream is read to its end or to a read
// error, so the child never writes into a closed pipe.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/core/line_assembler.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::pipeline {

/// The size of the readers' read buffer.
inline constexpr std::size_t LINE_READ_BUFFER = 8192;
/// How many lines read_output_tail keeps.
inline constexpr std::size_t OUTPUT_TAIL_LINES = 40;

/// Reads the pipe to its end (or a read error), handing each line, as text
/// and at most `max_line_bytes` long, to `on_line`; then closes it.
void for_each_output_line(platform::PipeReader& pipe, const std::function<void(std::string_view)>& on_line,
                          std::size_t max_line_bytes = MAX_LINE_BYTES);

/// Every line of the stream, each followed by a line feed; an absent pipe
/// (a stream that was not piped) gives the empty text.
std::string read_all_lines(std::optional<platform::PipeReader> pipe);

/// The last OUTPUT_TAIL_LINES lines of the stream, oldest first; an absent
/// pipe gives the empty list.
std::vector<std::string> read_output_tail(std::optional<platform::PipeReader> pipe);

/// The game log that both output pumps of one game run write to. Share it
/// through a shared_ptr: the file closes when the last holder lets go.
class GameLog {
 public:
  /// Creates the log file or empties the existing one.
  static platform::OsResult<std::shared_ptr<GameLog>> create(const std::filesystem::path& path);

  explicit GameLog(platform::WriteFile file) : file_(std::move(file)) {}

  /// Appends `text` in one write under the log's lock, so that lines of the
  /// two pumps never mix inside a line.
  platform::OsResult<void> append(std::string_view text);

 private:
  std::mutex mutex_;
  platform::WriteFile file_;
};

/// Copies every line of the game's stream to standard output and to the log.
/// Failed writes are ignored and the pipe is drained to its end all the same,
/// so the game never blocks on a full pipe; once standard output has failed,
/// lines go to the log only.
void tee_game_output(platform::PipeReader pipe, std::shared_ptr<GameLog> log);

}  // namespace osprey::pipeline
