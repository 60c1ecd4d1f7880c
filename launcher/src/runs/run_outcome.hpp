#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "osprey/platform/os_error.hpp"
#include "runs/run_records.hpp"

namespace osprey::launcher {

/// How a run ended, as its last status and log line say it.
struct Outcome {
  std::string message;
  bool failed = false;
  std::optional<std::int32_t> exit_code;
};

/// The outcome from the child's wait and whether a stop was asked for.
Outcome choose_outcome(Kind kind, const osprey::platform::OsResult<int>& waited, bool stop_requested);

/// The outcome message's "(exit code {})" number: decimal up to 65535,
/// else "0x" and eight upper-case hexadecimal digits.
std::string exit_code_text(std::uint32_t code);

}  // namespace osprey::launcher
