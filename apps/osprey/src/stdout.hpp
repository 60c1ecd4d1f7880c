#pragma once

#include <string_view>

namespace osprey::cli {

/// Writes text to standard output and flushes it. A failed write is an
/// internal failure: the message goes to standard error and the process ends
/// with code 101.
void write_stdout(std::string_view text);
/// Writes text to standard error and flushes it; failures are ignored.
void write_stderr(std::string_view text);

/// Ends the process at once with code 101 after "osprey: internal error: {}"
/// on standard error.
[[noreturn]] void internal_failure(std::string_view what);

}  // namespace osprey::cli
