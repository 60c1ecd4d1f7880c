#include "osprey/pipeline/program_run.hpp"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "osprey/core/log.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/pipeline/log_targets.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {
namespace {

/// One stream's reader: how it reads, and what it did.
struct Reader {
  StreamReading how;
  StreamEnd end;
  std::thread thread;
};

/// Keeps the last lines of a stream and counts the others.
class TailKeeper {
 public:
  explicit TailKeeper(std::size_t size) : size_(size) {}

  void add(std::string_view line) {
    ++seen_;
    if (size_ == 0) return;
    if (lines_.size() == size_) lines_.pop_front();
    lines_.emplace_back(line);
  }
  void clear() { lines_.clear(); }
  OutputTail take() {
    OutputTail tail;
    tail.left_out = seen_ - lines_.size();
    tail.lines.assign(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    return tail;
  }

 private:
  std::size_t size_;
  std::uint64_t seen_ = 0;
  std::deque<std::string> lines_;
};

/// The reader thread's body: reads the pipe to its end, a read error or the
/// stop, handing each line on; then closes the pipe.
void read_stream(platform::PipeReader pipe, Reader& reader, const platform::ReadStop& stop) {
  const StreamReading& how = reader.how;
  StreamEnd& end = reader.end;
  std::array<char, LINE_READ_BUFFER> buffer{};
  LineAssembler lines(how.cap);
  TailKeeper tail(how.tail_lines);
  std::string lossy;
  const auto take = [&](std::string_view raw) {
    // A line that cannot be kept or handled (out of memory, a handler that
    // throws) ends the handling, never the draining: the program must not
    // block on a full pipe.
    if (end.handler_failed) return;
    try {
      std::string_view line = raw;
      if (!is_valid_utf8(raw)) {
        lossy = utf8_lossy(raw);
        line = lossy;
      }
      tail.add(line);
      if (how.on_line) how.on_line(line);
    } catch (...) {
      end.handler_failed = true;
      tail.clear();
    }
  };
  while (true) {
    auto got = pipe.read(buffer, stop);
    if (!got) {
      end.read_error = std::move(got.error());
      break;
    }
    if (!*got) {
      end.stopped = true;
      break;
    }
    if (**got == 0) break;
    std::string_view piece(buffer.data(), **got);
    while (auto line = lines.next(piece)) take(*line);
  }
  if (auto last = lines.finish()) take(*last);
  pipe.close();
  end.tail = tail.take();
  if (how.on_end) {
    try {
      how.on_end(end.read_error);
    } catch (...) {
      end.handler_failed = true;
    }
  }
}

}  // namespace

struct ProgramRun::Shared {
  Shared(std::string name, platform::Child started, platform::ReadStop read_stop)
      : program(std::move(name)), child(std::move(started)), stop(std::move(read_stop)) {}

  std::string program;  ///< its file name, for the warning
  platform::Child child;
  platform::ReadStop stop;
  std::mutex mutex;
  std::condition_variable reader_ended;
  int reading = 0;  ///< readers still running
  Reader out;
  Reader err;
};

namespace {

void start_reader(ProgramRun::Shared& shared, Reader& reader, std::optional<platform::PipeReader> pipe) {
  if (!pipe) return;
  {
    const std::lock_guard lock(shared.mutex);
    ++shared.reading;
  }
  try {
    reader.thread = std::thread([&shared, &reader, pipe = std::move(*pipe)]() mutable {
      read_stream(std::move(pipe), reader, shared.stop);
      const std::lock_guard lock(shared.mutex);
      --shared.reading;
      shared.reader_ended.notify_all();
    });
  } catch (...) {
    const std::lock_guard lock(shared.mutex);
    --shared.reading;
    throw;
  }
}

}  // namespace

std::expected<ProgramRun, StartError> ProgramRun::start(const platform::Command& command, StreamReading out,
                                                        StreamReading err) {
  auto stop = platform::ReadStop::create();
  if (!stop) return std::unexpected(StartError{std::move(stop.error())});
  auto child = platform::Child::spawn(command);
  if (!child) return std::unexpected(StartError{std::move(child.error())});
  auto shared = std::make_unique<Shared>(platform::path_to_utf8(command.program.filename()), std::move(*child),
                                         std::move(*stop));
  shared->out.how = std::move(out);
  shared->err.how = std::move(err);
  auto out_pipe = shared->child.take_stdout();
  auto err_pipe = shared->child.take_stderr();
  try {
    start_reader(*shared, shared->out, std::move(out_pipe));
    start_reader(*shared, shared->err, std::move(err_pipe));
  } catch (const std::system_error& error) {
    // Without its readers the program could block on a full pipe: end it.
    (void)shared->child.kill();
    (void)shared->child.wait();
    ProgramRun ended(std::move(shared));  // stops and joins a reader that did start
    return std::unexpected(
        StartError{platform::os_error_from_code(error.code().value(), "starting a thread to read its output"), true});
  }
  return ProgramRun(std::move(shared));
}

ProgramRun::ProgramRun(std::unique_ptr<Shared> shared) : shared_(std::move(shared)) {}
ProgramRun::ProgramRun(ProgramRun&&) noexcept = default;
ProgramRun& ProgramRun::operator=(ProgramRun&& other) noexcept {
  if (this != &other) {
    if (shared_) {
      stop_reading();
      join_readers();
    }
    shared_ = std::move(other.shared_);
  }
  return *this;
}

ProgramRun::~ProgramRun() {
  if (!shared_) return;
  stop_reading();
  join_readers();
}

platform::Child& ProgramRun::child() { return shared_->child; }

platform::OsResult<std::optional<int>> ProgramRun::wait_for(std::chrono::milliseconds limit) {
  return shared_->child.wait_for(limit);
}

bool ProgramRun::wait_for_readers(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  return shared_->reader_ended.wait_for(lock, limit, [this] { return shared_->reading == 0; });
}

void ProgramRun::stop_reading() { shared_->stop.stop(); }

void ProgramRun::join_readers() {
  for (Reader* reader : {&shared_->out, &shared_->err}) {
    if (reader->thread.joinable()) reader->thread.join();
  }
}

platform::OsResult<ProgramEnd> ProgramRun::finish(std::chrono::milliseconds grace) {
  auto code = shared_->child.wait();
  if (!code) {
    stop_reading();
    join_readers();
    return std::unexpected(std::move(code.error()));
  }
  if (!wait_for_readers(grace)) stop_reading();
  join_readers();
  ProgramEnd end{*code, std::move(shared_->out.end), std::move(shared_->err.end)};
  if (end.output_held()) log::warn(PROGRAM_TARGET, "{}", output_held_warning(shared_->program));
  return end;
}

std::string output_held_warning(std::string_view program) {
  return fmt::format("{} exited, but a process it started still holds its output; osprey stopped reading it",
                     program);
}

}  // namespace osprey::pipeline
