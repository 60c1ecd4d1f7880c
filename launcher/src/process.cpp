/*
 * Runs one external command at a time in the background, turns its output into log and progress
 * events, and records how it ended. start_run checks the request, spawns the child in a job object
 * and hands it to a detached supervise_run thread. Reader threads cut the child's pipes into lines
 * and pass them through a LineChannel to that supervisor, which batches them for the log file and
 * the host. The mutex in ProcessState guards status, job and stop_requested. stop_run only asks
 * for the end: the run stays active until the supervisor has drained the output and published the
 * final status.
 */
#include "process.hpp"

#include <array>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "bridge.hpp"
#include "osprey/core/ascii.hpp"
#include "osprey/core/utf8.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A full queue makes the readers wait, which in turn lets the pipes fill and slows the child, so a
// flood of output cannot grow memory without bound. At the line cap below, 4096 lines hold about
// 64 MiB.
constexpr std::size_t CHANNEL_CAPACITY = 4096;
constexpr std::size_t READ_BUFFER_SIZE = 8192;
constexpr std::size_t MAX_LINE_BYTES = 16384;
constexpr std::size_t BATCH_MAX_LINES = 256;
// Serves both as the longest wait for a line and as the age at which a batch is flushed.
constexpr auto FLUSH_INTERVAL = std::chrono::milliseconds(100);

struct StepLabel {
  std::string_view key;
  int number;
  std::string_view label;
};
// The keys must equal the step text of a PROGRESS line. progress_message writes the total as a
// literal 7, so adding or removing a row means changing that number too.
constexpr std::array<StepLabel, 7> STEP_LABELS = {{
    {"disc", 1, "Checking the disc"},
    {"extract", 2, "Extracting the disc"},
    {"ghidra", 3, "Finding functions (Ghidra)"},
    {"map", 4, "Building the function map"},
    {"recompile", 5, "Generating C++"},
    {"stage", 6, "Staging the build"},
    {"build", 7, "Compiling the game"},
}};

// A bounded queue of lines between the two readers and the supervisor. It
// closes when both senders are done.
class LineChannel {
 public:
  explicit LineChannel(int senders) : senders_(senders) {}

  /// Blocks while the channel is full; false once the receiver is gone.
  bool send(OutputLine line) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return queue_.size() < CHANNEL_CAPACITY || receiver_gone_; });
    if (receiver_gone_) return false;
    queue_.push_back(std::move(line));
    not_empty_.notify_one();
    return true;
  }
  // Each sender calls this exactly once. The count reaching 0 is what lets receive report Closed,
  // so a missed call would keep the supervisor looping for good.
  void sender_done() {
    std::lock_guard lock(mutex_);
    --senders_;
    not_empty_.notify_one();
  }
  enum class Got { Line, Timeout, Closed };
  Got receive(OutputLine& out, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The wait also ends when the last sender leaves, so the receiver need not sit out the timeout
    // to learn that the channel has closed.
    if (!not_empty_.wait_for(lock, timeout, [&] { return !queue_.empty() || senders_ == 0; })) return Got::Timeout;
    // Queued lines are handed out before Closed is reported, so output sent just before the
    // senders finished is not lost.
    if (queue_.empty()) return Got::Closed;
    out = std::move(queue_.front());
    queue_.pop_front();
    not_full_.notify_one();
    return Got::Line;
  }
  void receiver_done() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    // Both readers may be blocked in send, so one wake-up would not be enough.
    not_full_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<OutputLine> queue_;
  int senders_;
  bool receiver_gone_ = false;
};

// Converts a whole line at once, because a read can end in the middle of a multi-byte character
// and converting chunk by chunk would damage it. Clears the caller's buffer so that it can collect
// the next line.
std::string finish_line(std::string& bytes, bool truncated) {
  std::string text = utf8_lossy(bytes);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (truncated) text += " [truncated]";
  bytes.clear();
  return strip_ansi(text);
}

// Runs on its own thread, one per pipe. The channel is held by reference, so it must outlive this
// thread; supervise_run joins its readers before its channel goes out of scope.
void pump_output(osprey::platform::PipeReader pipe, std::string source, LineChannel& channel) {
  std::array<char, READ_BUFFER_SIZE> buffer{};
  std::string line;
  bool discarding = false;  // skipping the rest of an over-long line
  bool open = true;         // the supervisor still takes lines
  while (open) {
    auto n = pipe.read(buffer);
    if (!n) {
      // The wording matters: classify_level looks for this prefix to mark the line as an error.
      channel.send({fmt::format("Reading process output: {}", n.error().text), source});
      break;
    }
    if (*n == 0) {
      // End of the stream. A last line without a newline is still sent, while an empty remainder
      // adds no blank line.
      if (discarding || !line.empty()) channel.send({finish_line(line, discarding || line.size() >= MAX_LINE_BYTES), source});
      break;
    }
    std::string_view chunk(buffer.data(), *n);
    while (open && !chunk.empty()) {
      const auto newline = chunk.find('\n');
      if (discarding) {
        // No newline in this chunk means all of it belongs to the over-long line, so it is dropped
        // and the next read goes on discarding.
        if (newline == std::string_view::npos) break;
        chunk.remove_prefix(newline + 1);
        discarding = false;
        // The kept part is sent only once the newline turns up, so an over-long line still yields
        // a single entry.
        open = channel.send({finish_line(line, true), source});
        continue;
      }
      const std::size_t piece = newline == std::string_view::npos ? chunk.size() : newline + 1;
      // With 16000 bytes held and a piece of 500, room is 384: those are appended, and the other
      // 116 stay in the chunk for the discarding branch to skip.
      if (line.size() + piece > MAX_LINE_BYTES) {
        // The cap is reached without a newline: keep the cap, drop the rest.
        const std::size_t room = MAX_LINE_BYTES - line.size();
        line.append(chunk.substr(0, room));
        chunk.remove_prefix(room);
        discarding = true;
        continue;
      }
      // Without a newline the piece waits in line for the next read: "ab" followed by "c\n" is
      // sent as "abc".
      line.append(chunk.substr(0, piece));
      chunk.remove_prefix(piece);
      if (newline != std::string_view::npos) open = channel.send({finish_line(line, false), source});
    }
  }
  pipe.close();
  // Reached from every way out of the loop, including a read error, so that the channel can close.
  channel.sender_done();
}

// Has no lock of its own: start_run writes the header before the supervisor thread exists, and
// from then on only that thread writes.
class LogFile {
 public:
  explicit LogFile(std::ofstream file) : file_(std::move(file)) {}
  // Write failures are ignored: the run goes on and the page still gets the lines.
  void write(std::string_view text) {
    file_.write(text.data(), static_cast<std::streamsize>(text.size()));
    file_.flush();
    // A stream with its error bits set ignores later writes. Clearing them lets the next batch try
    // again, for instance once disk space is free.
    file_.clear();
  }

 private:
  std::ofstream file_;
};

// The replace handler matters because dump throws on invalid UTF-8 by default, and an exception
// leaving the detached supervisor thread would end the whole process. Callers hold the state
// mutex, which keeps status events in the order of the changes.
void emit_status(Host& host, const ProcessStatus& status) {
  host.emit("process-status", status_to_json(status).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void emit_lines(Host& host, const std::vector<LogLine>& lines) {
  host.emit("process-log", log_lines_to_json(lines).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Empties the batch but keeps its storage for the next round. Each log file line carries its pipe,
// as in "[stderr] text".
void flush_log_batch(std::vector<OutputLine>& batch, LogFile& log, Host& host, Kind kind) {
  std::vector<LogLine> lines;
  lines.reserve(batch.size());
  // One write per batch: a flush per line made a flood as slow as the disk.
  std::string text;
  for (const auto& line : batch) {
    fmt::format_to(std::back_inserter(text), "[{}] {}\n", line.source, line.text);
    lines.push_back(classify_line(line, kind));
  }
  log.write(text);
  emit_lines(host, lines);
  batch.clear();
}

struct Outcome {
  std::string message;
  bool failed = false;
  std::optional<std::int32_t> exit_code;
};

// The order of the checks decides the result. Exit code 0 counts as finished even if a stop was
// requested. The stop comes before the error cases because stop_run terminates the job with code
// 1, which would otherwise read as a failure.
Outcome choose_outcome(Kind kind, const osprey::platform::OsResult<int>& waited, bool stop_requested) {
  const bool play = kind == Kind::Play;
  const std::string label = play ? "Manhunt stopped with an error" : "Recompile failed";
  const std::string stopped = play ? "Manhunt was stopped" : "Recompile stopped";
  const std::string finished = play ? "Manhunt closed" : "Recompile finished";
  if (waited && *waited == 0) return {finished, false, 0};
  if (stop_requested) return {stopped, false, std::nullopt};
  if (!waited) return {fmt::format("{}: {}", label, waited.error().text), true, std::nullopt};
  const auto code = static_cast<std::uint32_t>(*waited);
  return {fmt::format("{} (exit code {})", label, exit_code_text(code)), true, static_cast<std::int32_t>(code)};
}

// Owns the run from spawn to final status. It is detached, so it holds shared pointers to the
// state, host and log to keep them alive.
void supervise_run(std::shared_ptr<ProcessState> state, std::shared_ptr<Host> host, Kind kind,
                   osprey::platform::Child child, std::shared_ptr<LogFile> log) {
  LineChannel channel(2);
  std::vector<std::thread> readers;
  auto start_reader = [&](std::optional<osprey::platform::PipeReader> pipe, const char* source) {
    if (!pipe) {
      // The channel was told to expect two senders, so a pipe that isn't there has to be signed
      // off here.
      channel.sender_done();
      return;
    }
    readers.emplace_back(pump_output, std::move(*pipe), std::string(source), std::ref(channel));
  };
  start_reader(child.take_stdout(), "stdout");
  start_reader(child.take_stderr(), "stderr");

  std::vector<OutputLine> batch;
  auto last_flush = Clock::now();
  while (true) {
    OutputLine line;
    const auto got = channel.receive(line, FLUSH_INTERVAL);
    // Closed comes when both pipes have ended, not when the child exits. A descendant that
    // inherited a pipe can therefore keep the run active.
    if (got == LineChannel::Got::Closed) break;
    if (got == LineChannel::Got::Timeout) {
      if (!batch.empty()) {
        flush_log_batch(batch, *log, *host, kind);
        last_flush = Clock::now();
      }
      continue;
    }
    // A progress line updates the status and is also logged like any other line.
    if (auto progress = parse_progress_line(line.text)) {
      std::lock_guard lock(state->mutex);
      ProcessStatus& status = state->status;
      status.done = progress->done;
      status.total = progress->total;
      // Must come before the next statement, which moves the step text away.
      status.message = progress_message(progress->step);
      status.step = std::move(progress->step);
      status.detail = std::move(progress->detail);
      emit_status(*host, status);
    }
    batch.push_back(std::move(line));
    // last_flush changes only on a flush, so after a quiet second a single line goes out at once,
    // while in a steady stream lines gather for up to 100 ms or 256 lines.
    if (batch.size() >= BATCH_MAX_LINES || Clock::now() - last_flush >= FLUSH_INTERVAL) {
      flush_log_batch(batch, *log, *host, kind);
      last_flush = Clock::now();
    }
  }
  if (!batch.empty()) flush_log_batch(batch, *log, *host, kind);
  channel.receiver_done();
  for (auto& reader : readers) reader.join();
  // Waiting only after the pipes are drained avoids a deadlock in which the child blocks on a full
  // pipe while nobody reads it.
  const auto waited = child.wait();

  bool stop_requested = false;
  {
    std::lock_guard lock(state->mutex);
    stop_requested = state->stop_requested;
  }
  const Outcome outcome = choose_outcome(kind, waited, stop_requested);
  log->write(fmt::format("[launcher] {}\n", outcome.message));
  LogLine final_line = classify_line({outcome.message, "launcher"}, kind);
  // Messages such as "Recompile failed" match none of the patterns in classify_level and would be
  // shown as info.
  if (outcome.failed) final_line.level = "error";
  emit_lines(*host, {final_line});

  // The job is dropped and active cleared under one lock, so stop_run sees either a running job or
  // an idle state. The closing log line was emitted earlier and so precedes the final status
  // event.
  std::lock_guard lock(state->mutex);
  state->job.reset();  // the last reference: whatever is still in the job dies
  ProcessStatus& status = state->status;
  status.active = false;
  status.failed = outcome.failed;
  status.cancelled = stop_requested;
  status.exit_code = outcome.exit_code;
  status.message = outcome.message;
  emit_status(*host, status);
}

bool is_digits(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Accepts one leading plus sign, so "+5" gives 5, while "", "+" and "-5" give nothing.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!is_digits(text)) return std::nullopt;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t value = 0;
  for (const char c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. 18446744073709551615 passes; with a last
    // digit of 6 the limit drops to 1844674407370955160, below the value held, and the text is
    // rejected.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The length of a Unicode white-space character at the start of the text
// (UTF-8), or 0.
std::size_t space_length(std::string_view text) {
  if (text.empty()) return 0;
  if (is_space(text.front())) return 1;
  // Reads past the end yield 0, so a character cut off at the end of the text matches nothing.
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  if (byte(0) == 0xC2 && (byte(1) == 0xA0 || byte(1) == 0x85)) return 2;
  if (byte(0) == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;
  if (byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
  if (byte(0) == 0xE2 && byte(1) == 0x80 &&
      ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF)) {
    return 3;
  }
  if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;
  return 0;
}

std::string_view trim_start(std::string_view text) {
  while (const std::size_t n = space_length(text)) text.remove_prefix(n);
  return text;
}

// Strips colons and square brackets from both ends, so "[ERROR]" and "error:" both compare equal
// to "error" without regard to case. Expects text that is already trimmed, since a leading blank
// would give an empty word.
std::string first_word(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !is_space(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  auto strip = [](char c) { return c == ':' || c == '[' || c == ']'; };
  while (!word.empty() && strip(word.front())) word.remove_prefix(1);
  while (!word.empty() && strip(word.back())) word.remove_suffix(1);
  return std::string(word);
}

// Error patterns are tested before warning patterns, so a line that matches both is an error.
// Needles passed to contains must be lower case, because they are searched in the lowered copy.
std::string_view classify_level(std::string_view raw) {
  std::string_view text = trim_start(raw);
  // Skips a leading timestamp that starts with a digit and ends in Z: "12:00:00Z  WARN low space"
  // becomes "WARN low space", whose first word then decides the level.
  if (const auto blank = text.find(' '); blank != std::string_view::npos && blank > 0 && text[blank - 1] == 'Z' &&
                                         text.front() >= '0' && text.front() <= '9') {
    text = trim_start(text.substr(blank + 1));
  }
  const std::string word = first_word(text);
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  auto contains = [&](std::string_view needle) { return lowered.find(needle) != std::string::npos; };
  if (ascii_iequal(word, "error") || ascii_iequal(word, "fatal")) return "error";
  if (contains("[error]") || contains("panicked at ") || text.starts_with("Reading process output:") ||
      contains("unhandled exception") || lowered.starts_with("ninja: build stopped") || contains(": error c") ||
      contains(": fatal error") || contains(": error lnk")) {
    return "error";
  }
  if (ascii_iequal(word, "warning") || ascii_iequal(word, "warn")) return "warn";
  if (contains("[warning]") || contains("[warn]") || contains(": warning c") || contains(": warning lnk")) {
    return "warn";
  }
  return "info";
}

}  // namespace

std::string_view kind_json(Kind kind) { return kind == Kind::Play ? "play" : "recompile"; }

std::optional<Kind> kind_from_json(std::string_view text) {
  if (text == "play") return Kind::Play;
  if (text == "recompile") return Kind::Recompile;
  return std::nullopt;
}

// Unset optionals become null instead of being left out, so the object has the same keys for every
// status.
nlohmann::ordered_json status_to_json(const ProcessStatus& s) {
  auto opt = [](const auto& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["kind"] = s.kind ? nlohmann::ordered_json(kind_json(*s.kind)) : nlohmann::ordered_json(nullptr);
  out["active"] = s.active;
  out["failed"] = s.failed;
  out["cancelled"] = s.cancelled;
  out["message"] = s.message;
  out["step"] = opt(s.step);
  out["done"] = opt(s.done);
  out["total"] = opt(s.total);
  out["detail"] = opt(s.detail);
  out["startedAt"] = opt(s.started_at);
  out["exitCode"] = opt(s.exit_code);
  return out;
}

nlohmann::ordered_json log_lines_to_json(const std::vector<LogLine>& lines) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& l : lines) {
    out.push_back({{"source", l.source}, {"text", l.text}, {"category", l.category}, {"level", l.level}});
  }
  return out;
}

// Uses the wall clock, unlike the flush timing, which needs a clock that never jumps. A time
// before 1970 gives 0.
std::uint64_t now_unix_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Removes sequences that open with ESC and "[", up to the first ASCII letter: "\x1b[31mred\x1b[0m"
// becomes "red". An ESC not followed by "[" stays in the text.
std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && !((text[j] >= 'A' && text[j] <= 'Z') || (text[j] >= 'a' && text[j] <= 'z'))) ++j;
      i = j;  // the letter (or the end) is dropped too
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// "PROGRESS 3/10 recompile: main.cpp" gives done 3, total 10, step "recompile" and detail
// "main.cpp". A missing slash or an invalid number makes it an ordinary line.
std::optional<ProgressLine> parse_progress_line(std::string_view line) {
  if (line.size() < 9 || !line.starts_with("PROGRESS ")) return std::nullopt;
  const std::string_view rest = line.substr(9);
  const auto blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view counter = rest.substr(0, blank);
  const std::string_view tail = rest.substr(blank + 1);
  const auto slash = counter.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto done = parse_u64(counter.substr(0, slash));
  const auto total = parse_u64(counter.substr(slash + 1));
  if (!done || !total) return std::nullopt;
  ProgressLine progress{*done, *total, {}, {}};
  // Splits at the first ": ", so the detail may contain more of them. Without one, trailing colons
  // are trimmed and the detail stays empty.
  if (const auto colon = tail.find(": "); colon != std::string_view::npos) {
    progress.step = tail.substr(0, colon);
    progress.detail = tail.substr(colon + 2);
  } else {
    std::string_view step = tail;
    while (step.ends_with(':')) step.remove_suffix(1);
    progress.step = step;
  }
  return progress;
}

std::string progress_message(std::string_view step) {
  for (const auto& label : STEP_LABELS) {
    if (label.key == step) return fmt::format("Step {} of {} · {}", label.number, 7, label.label);
  }
  // An unknown step is shown by its raw name, so a new step in the child needs no change here to
  // be visible.
  return std::string(step);
}

// Small codes read best in decimal, while Windows status codes are known by their hex form: 3
// gives "3", 3221225477 gives "0xC0000005".
std::string exit_code_text(std::uint32_t code) {
  if (code <= 0xFFFF) return std::to_string(code);
  return fmt::format("0x{:08X}", code);
}

LogLine classify_line(const OutputLine& line, Kind kind) {
  LogLine out{line.source, line.text, "", std::string(classify_level(line.text))};
  out.category = line.source == "launcher" ? "launcher" : (kind == Kind::Play ? "game" : "recompile");
  return out;
}

// Returns once the child is running; its outcome arrives later through the status. A failure
// before the state is filled in leaves the previous run's status as it was.
Status start_run(const std::shared_ptr<ProcessState>& state, const std::shared_ptr<Host>& host,
                 const StartRequest& request) {
  const Config& config = request.config;
  if (config.paths.iso.empty()) return fail("Choose your Manhunt disc image first.");
  if (auto s = check_iso_path(config.paths.iso); !s) return s;
  const fs::path logs = effective_data_dir(config, request.dirs) / "logs";
  std::error_code ec;
  fs::create_directories(logs, ec);
  if (ec) {
    return fail(Error(osprey::platform::os_error_from_code(ec.value()).text)
                    .context(fmt::format("Creating {}", osprey::platform::path_to_utf8(logs))));
  }
  // Append mode matters: the file is opened before the busy check, and truncating it would wipe
  // the log of a run in progress.
  std::ofstream file(logs / "launcher.log", std::ios::app | std::ios::binary);
  if (!file) {
    return fail(Error(osprey::platform::last_os_error().text).context("Opening launcher.log"));
  }
  auto log = std::make_shared<LogFile>(std::move(file));

  // Held from the busy check until the new status is stored, so two simultaneous starts cannot
  // both spawn a child.
  std::unique_lock lock(state->mutex);
  if (state->status.active) return fail("OSPREY is already busy. Stop it first.");
  auto command = cli_command(request.program, config, request.dirs);
  command.args = {request.kind == Kind::Play ? "run" : "prepare", config.paths.iso};
  command.out = osprey::platform::Stdio::Pipe;
  command.err = osprey::platform::Stdio::Pipe;
  log->write(fmt::format("\n=== {} {}: {} {} ===\n", now_unix_ms(), request.kind == Kind::Play ? "Play" : "Recompile",
                         osprey::platform::path_to_utf8(request.program), config.paths.iso));

  auto job = osprey::platform::Job::create();
  if (!job) return fail(job.error().to_error().context("Creating a job object"));
  // Closing the last handle kills what is still in the job. The early returns below and the reset
  // in supervise_run rely on this to leave no processes behind.
  if (auto s = job->set_kill_on_close(); !s) return fail(s.error().to_error().context("Configuring the job object"));
  auto shared_job = std::make_shared<osprey::platform::Job>(std::move(*job));
  command.job = shared_job.get();
  auto child = osprey::platform::Child::spawn(command);
  if (!child) {
    return fail(child.error().to_error().context(
        fmt::format("Starting {}", osprey::platform::path_to_utf8(request.program))));
  }
  if (auto s = shared_job->assign(*child); !s) {
    (void)child->kill();
    (void)child->wait();
    return fail(s.error().to_error().context("Adding the process to its job object"));
  }
  state->job = std::move(shared_job);
  // A flag left over from the last run would make choose_outcome report a crash of this one as a
  // stop.
  state->stop_requested = false;
  ProcessStatus& status = state->status;
  // Starts from a blank status so that no step, exit code or failure of the previous run shows
  // through.
  status = ProcessStatus{};
  status.kind = request.kind;
  status.active = true;
  status.message = request.kind == Kind::Play ? "Starting Manhunt…" : "Starting the recompile…";
  status.started_at = now_unix_ms();
  emit_status(*host, status);
  // Job and status are already stored, so a stop_run that arrives before the supervisor thread
  // starts still takes effect.
  lock.unlock();

  std::thread(supervise_run, state, host, request.kind, std::move(*child), std::move(log)).detach();
  return {};
}

// Sets the flag before terminating, under the lock the supervisor takes to read it, so the
// resulting exit is reported as a stop. A start_run issued straight afterwards can still be
// refused as busy.
Status stop_run(ProcessState& state) {
  std::lock_guard lock(state.mutex);
  if (!state.status.active) return fail("Nothing is running.");
  state.stop_requested = true;
  if (state.job) (void)state.job->terminate(1);
  return {};
}

// Returns a copy, so the caller can read it without holding the lock.
ProcessStatus status_snapshot(ProcessState& state) {
  std::lock_guard lock(state.mutex);
  return state.status;
}

// The answer may be out of date as soon as the lock is released, which is why start_run makes its
// own check.
bool is_busy(ProcessState& state) {
  std::lock_guard lock(state.mutex);
  return state.status.active;
}

}  // namespace osprey::launcher
