#include "stdout.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "exit_code.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::cli {

void write_stdout(std::string_view text) {
  const bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // Read the system's error before anything else can replace it.
  if (!written || std::fflush(stdout) != 0) {
    const platform::OsError error = platform::last_os_error();
    internal_failure(fmt::format("failed writing to stdout: {}", error.text));
  }
}

void write_stderr(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void internal_failure(std::string_view what) {
  // In pieces: this also reports a failed allocation, so it allocates nothing.
  write_stderr("osprey: internal error: ");
  write_stderr(what);
  write_stderr("\n");
  // No unwinding or static destructors: other threads may still be running.
  platform::restore_console();
  std::_Exit(to_int(ExitCode::Internal));
}

}  // namespace osprey::cli
