#include "osprey/pipeline/output_readers.hpp"

#include <array>
#include <deque>
#include <span>
#include <utility>

#include "osprey/core/utf8.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::pipeline {

namespace {

/// Reads `pipe` line by line into `on_line` until the stream ends, a read
/// fails or a line is not valid UTF-8; then closes the pipe at once.
template <typename OnLine>
void for_each_line(platform::PipeReader& pipe, OnLine&& on_line) {
  std::array<char, LINE_READ_BUFFER> buffer{};
  std::string pending;  // the start of a line that a read cut off
  const auto emit = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return false;
    on_line(line);
    return true;
  };
  bool reading = true;
  while (reading) {
    auto got = pipe.read(buffer);
    if (!got) break;
    if (*got == 0) {
      // A last line without a line feed still counts.
      if (!pending.empty()) emit(pending);
      break;
    }
    std::string_view chunk(buffer.data(), *got);
    while (reading) {
      const std::size_t feed = chunk.find('\n');
      if (feed == std::string_view::npos) {
        pending.append(chunk);
        break;
      }
      if (pending.empty()) {
        reading = emit(chunk.substr(0, feed));
      } else {
        pending.append(chunk.substr(0, feed));
        reading = emit(pending);
        pending.clear();
      }
      chunk.remove_prefix(feed + 1);
    }
  }
  pipe.close();
}

}  // namespace

std::string read_all_lines(std::optional<platform::PipeReader> pipe) {
  std::string text;
  if (!pipe) return text;
  for_each_line(*pipe, [&](std::string_view line) {
    text.append(line);
    text.push_back('\n');
  });
  return text;
}

std::vector<std::string> read_output_tail(std::optional<platform::PipeReader> pipe) {
  if (!pipe) return {};
  std::deque<std::string> tail;
  for_each_line(*pipe, [&](std::string_view line) {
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

platform::OsResult<void> GameLog::append(std::string_view text) {
  const std::lock_guard lock(mutex_);
  return file_.write_all(text);
}

void tee_game_output(platform::PipeReader pipe, std::shared_ptr<GameLog> log) {
  bool console = true;
  std::string text;
  for_each_line(pipe, [&](std::string_view line) {
    text.assign(line);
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
