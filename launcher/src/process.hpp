#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.hpp"
#include "host.hpp"
#include "osprey/core/error.hpp"
#include "osprey/platform/job.hpp"

namespace osprey::launcher {

/// What a run does: Play starts `osprey run`, Recompile `osprey prepare`.
enum class Kind { Play, Recompile };

std::string_view kind_json(Kind kind);
std::optional<Kind> kind_from_json(std::string_view text);

struct ProcessStatus {
  std::optional<Kind> kind;
  bool active = false;
  bool failed = false;
  bool cancelled = false;
  std::string message;
  std::optional<std::string> step;
  std::optional<std::uint64_t> done;
  std::optional<std::uint64_t> total;
  std::optional<std::string> detail;
  std::optional<std::uint64_t> started_at;
  std::optional<std::int32_t> exit_code;
};

nlohmann::ordered_json status_to_json(const ProcessStatus& status);

/// One line of a run's output as the page sees it.
struct LogLine {
  std::string source;  ///< "stdout", "stderr" or "launcher"
  std::string text;
  std::string category;  ///< "launcher", "recompile" or "game"
  std::string level;     ///< "info", "warn" or "error"
};

/// A line from a reader thread.
struct OutputLine {
  std::string text;
  std::string source;
};

nlohmann::ordered_json log_lines_to_json(const std::vector<LogLine>& lines);

/// The runner's shared record, behind the process lock.
struct ProcessState {
  std::mutex mutex;
  ProcessStatus status;
  std::shared_ptr<osprey::platform::Job> job;
  bool stop_requested = false;
};

struct StartRequest {
  std::filesystem::path program;
  Config config;
  Dirs dirs;
  Kind kind = Kind::Play;
};

/// Starts a run; returns once the child runs. Its progress and end arrive
/// as `process-status` and `process-log` events.
Status start_run(const std::shared_ptr<ProcessState>& state, const std::shared_ptr<Host>& host,
                 const StartRequest& request);
/// Ends the active run; "Nothing is running." when there is none.
Status stop_run(ProcessState& state);
ProcessStatus status_snapshot(ProcessState& state);
bool is_busy(ProcessState& state);

// The pieces of a run, exposed for tests.

std::uint64_t now_unix_ms();
std::string strip_ansi(std::string_view text);

struct ProgressLine {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string step;
  std::string detail;
};
std::optional<ProgressLine> parse_progress_line(std::string_view line);
/// "Step {} of 7 · {}" for a known step, else the step itself.
std::string progress_message(std::string_view step);
/// The outcome message's "(exit code {})" number.
std::string exit_code_text(std::uint32_t code);

LogLine classify_line(const OutputLine& line, Kind kind);

}  // namespace osprey::launcher
