#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_interface.hpp"

// The records of a run that the page sees, their JSON form, and the two
// events that carry them.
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

nlohmann::ordered_json log_lines_to_json(const std::vector<LogLine>& lines);

/// Sends `process-status` with the status.
void emit_status(Host& host, const ProcessStatus& status);
/// Sends `process-log` with the lines.
void emit_log_lines(Host& host, const std::vector<LogLine>& lines);

}  // namespace osprey::launcher
