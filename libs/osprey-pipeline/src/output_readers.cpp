/*
 * Drains the output pipes of child processes line by line and hands on each line as valid UTF-8.
 * One reading loop serves all the readers, which differ only in what they do with a line: keep it
 * all, keep the tail, or copy it to the console and a log. The loop blocks until the pipe ends, so
 * a caller that must go on meanwhile needs a thread for it.
 */
#include "osprey/pipeline/output_readers.hpp"

#include <array>
#include <deque>
#include <functional>
#include <utility>

#include "osprey/core/line_assembler.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::pipeline {

void for_each_output_line(platform::PipeReader& pipe, const std::function<void(std::string_view)>& on_line,
                          std::size_t max_line_bytes) {
  std::array<char, LINE_READ_BUFFER> buffer{};
  LineAssembler lines(max_line_bytes);
  std::string lossy;
  const auto emit = [&](std::string_view line) {
    if (is_valid_utf8(line)) {
      on_line(line);
      return;
    }
    // The view given to on_line points into a buffer that is reused, so a callback must copy what
    // it wants to keep.
    lossy = utf8_lossy(line);
    on_line(lossy);
  };
  while (true) {
    auto got = pipe.read(buffer);
    // A read error ends the loop just like the end of the output; the callers are not told which
    // it was.
    if (!got || *got == 0) break;
    std::string_view piece(buffer.data(), *got);
    while (auto line = lines.next(piece)) emit(*line);
  }
  if (auto last = lines.finish()) emit(*last);
  pipe.close();
}

std::string read_all_lines(std::optional<platform::PipeReader> pipe) {
  std::string text;
  if (!pipe) return text;
  for_each_output_line(*pipe, [&](std::string_view line) {
    text.append(line);
    text.push_back('\n');
  });
  return text;
}

std::vector<std::string> read_output_tail(std::optional<platform::PipeReader> pipe) {
  if (!pipe) return {};
  std::deque<std::string> tail;
  for_each_output_line(*pipe, [&](std::string_view line) {
    tail.emplace_back(line);
    if (tail.size() > OUTPUT_TAIL_LINES) tail.pop_front();
  });
  return {std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end())};
}

platform::OsResult<std::shared_ptr<GameLog>> GameLog::create(const std::filesystem::path& path) {
  auto file = platform::WriteFile::create(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::make_shared<GameLog>(std::move(*file));
}

// The lock keeps each call's text in one piece when several threads share the log.
platform::OsResult<void> GameLog::append(std::string_view text) {
  const std::lock_guard lock(mutex_);
  return file_.write_all(text);
}

void tee_game_output(platform::PipeReader pipe, std::shared_ptr<GameLog> log) {
  bool console = true;
  std::string text;
  for_each_output_line(pipe, [&](std::string_view line) {
    text.assign(line);
    // The line break joins the text before the write, so that a line and its break go out in one
    // locked call and no other writer gets between them.
    text.push_back('\n');
    // A console that cannot be written to (a closed pipe) fails every later
    // write as well: skip it from then on and keep the game's pipe drained.
    if (console) console = platform::write_stdout_locked(text);
    if (log) (void)log->append(text);
  });
  // Dropping this thread's share; the last one closes the file.
  log.reset();
}

}  // namespace osprey::pipeline
