#include "osprey/pipeline/output_readers.hpp"

#include <utility>

#include "buffered_writer.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::pipeline {

LineHandler read_all_lines(std::string& text) {
  return [&text](std::string_view line) {
    text.append(line);
    text.push_back('\n');
  };
}

platform::OsResult<std::shared_ptr<SharedLog>> SharedLog::create(const std::filesystem::path& path) {
  auto file = platform::WriteFile::create(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return std::make_shared<SharedLog>(std::move(*file), LogFlush::EachLine);
}

SharedLog::SharedLog(platform::WriteFile file, LogFlush flush) : file_(std::move(file)) {
  if (flush == LogFlush::WhenFull) buffer_ = std::make_unique<BufferedWriter>(file_);
}

SharedLog::~SharedLog() {
  if (buffer_) (void)buffer_->flush();  // a log that cannot be written loses its end, nothing else
}

platform::OsResult<void> SharedLog::write(std::string_view text) {
  if (!buffer_) return file_.write_all(text);
  return buffer_->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

platform::OsResult<void> SharedLog::append(std::string_view text) {
  const std::lock_guard lock(mutex_);
  return write(text);
}

platform::OsResult<void> SharedLog::append_line(std::string_view line) {
  const std::lock_guard lock(mutex_);
  entry_.assign(line).push_back('\n');
  return write(entry_);
}

LineHandler append_to_log(std::shared_ptr<SharedLog> log) {
  return [log = std::move(log)](std::string_view line) { (void)log->append_line(line); };
}

LineHandler tee_game_output(std::shared_ptr<SharedLog> log) {
  return [log = std::move(log), console = true, text = std::string()](std::string_view line) mutable {
    text.assign(line).push_back('\n');
    // A console that cannot be written to (a closed pipe) fails every later
    // write as well: skip it from then on and keep the game's pipe drained.
    if (console) console = platform::write_stdout_locked(text);
    if (log) (void)log->append(text);
  };
}

}  // namespace osprey::pipeline
