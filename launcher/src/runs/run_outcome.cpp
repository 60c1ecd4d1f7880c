/*
 * Turns the child's wait result and the stop flag into the closing message, failure flag and exit
 * code.
 */
#include "runs/run_outcome.hpp"

#include <fmt/format.h>

namespace osprey::launcher {

Outcome choose_outcome(Kind kind, const osprey::platform::OsResult<int>& waited, bool stop_requested) {
  const bool play = kind == Kind::Play;
  const std::string label = play ? "Manhunt stopped with an error" : "Recompile failed";
  const std::string stopped = play ? "Manhunt was stopped" : "Recompile stopped";
  const std::string finished = play ? "Manhunt closed" : "Recompile finished";
  // The order decides: a zero exit counts as finished even after a stop request, and a stop
  // request hides a nonzero code or a failed wait, so a run ended by stop_run is not shown as
  // failed.
  if (waited && *waited == 0) return {finished, false, 0};
  if (stop_requested) return {stopped, false, std::nullopt};
  if (!waited) return {fmt::format("{}: {}", label, waited.error().text), true, std::nullopt};
  const auto code = static_cast<std::uint32_t>(*waited);
  return {fmt::format("{} (exit code {})", label, exit_code_text(code)), true, static_cast<std::int32_t>(code)};
}

std::string exit_code_text(std::uint32_t code) {
  // 65535 stays decimal; an exit code of -1 arrives as 4294967295 and prints as 0xFFFFFFFF.
  if (code <= 0xFFFF) return std::to_string(code);
  return fmt::format("0x{:08X}", code);
}

}  // namespace osprey::launcher
