/*
 * Converts a run's kind, status and log lines to JSON and sends them to the host as events. Both
 * emit functions build their JSON with the matching converter and pass it through the same dump
 * helper, so text from the child is treated alike in both.
 */
#include "runs/run_records.hpp"

#include "osprey/core/json_optional.hpp"

namespace osprey::launcher {
namespace {

// Texts from a child may hold invalid UTF-8: it is replaced, not thrown on.
std::string dump(const nlohmann::ordered_json& json) {
  // The indent of -1 keeps the JSON on one line, and false leaves non-ASCII characters unescaped.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string_view kind_json(Kind kind) { return kind == Kind::Play ? "play" : "recompile"; }

// Accepts exactly the two words that kind_json writes, case included; other text gives no kind.
std::optional<Kind> kind_from_json(std::string_view text) {
  if (text == "play") return Kind::Play;
  if (text == "recompile") return Kind::Recompile;
  return std::nullopt;
}

nlohmann::ordered_json status_to_json(const ProcessStatus& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // transform calls kind_json only when a kind is set, so a status from before the first run has
  // none to convert.
  out["kind"] = json_or_null(s.kind.transform(kind_json));
  out["active"] = s.active;
  out["failed"] = s.failed;
  out["cancelled"] = s.cancelled;
  out["message"] = s.message;
  out["step"] = json_or_null(s.step);
  out["done"] = json_or_null(s.done);
  out["total"] = json_or_null(s.total);
  out["detail"] = json_or_null(s.detail);
  out["startedAt"] = json_or_null(s.started_at);
  out["exitCode"] = json_or_null(s.exit_code);
  return out;
}

nlohmann::ordered_json log_lines_to_json(const std::vector<LogLine>& lines) {
  // Starting from array() makes an empty list come out as [] and not as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& l : lines) {
    out.push_back({{"source", l.source}, {"text", l.text}, {"category", l.category}, {"level", l.level}});
  }
  return out;
}

void emit_status(Host& host, const ProcessStatus& status) { host.emit("process-status", dump(status_to_json(status))); }

void emit_log_lines(Host& host, const std::vector<LogLine>& lines) {
  host.emit("process-log", dump(log_lines_to_json(lines)));
}

}  // namespace osprey::launcher
