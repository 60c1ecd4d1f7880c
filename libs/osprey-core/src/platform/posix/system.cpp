/*
 * Answers questions about the machine through sysconf and handles the console side of the process.
 * A figure that sysconf cannot give comes back as no value.
 */
#include "osprey/platform/system.hpp"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace osprey::platform {

std::optional<unsigned> processor_count() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (count < 1) return std::nullopt;
  return static_cast<unsigned>(count);
}

std::optional<std::uint64_t> physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

bool write_stdout_locked(std::string_view text) {
  ::flockfile(stdout);
  // The stream lock spans write and flush, so output from other threads cannot land between them.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  ::funlockfile(stdout);
  return written && flushed;
}

// With SIGPIPE ignored, writing to a closed pipe fails with EPIPE instead of ending the process.
void init_console_process() { std::signal(SIGPIPE, SIG_IGN); }

void restore_console() {}

// Terminals here read ANSI codes as they are.
bool prepare_stderr_colour() { return true; }

}  // namespace osprey::platform
