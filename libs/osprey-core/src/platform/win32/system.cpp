#include "osprey/platform/system.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>

namespace osprey::platform {

std::optional<unsigned> processor_count() {
  const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (count == 0) return std::nullopt;
  return static_cast<unsigned>(count);
}

std::optional<std::uint64_t> physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return static_cast<std::uint64_t>(status.ullTotalPhys);
}

bool write_stdout_locked(std::string_view text) {
  _lock_file(stdout);
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  const bool flushed = std::fflush(stdout) == 0;
  _unlock_file(stdout);
  return written && flushed;
}

void init_console_process() {
  // Output is UTF-8 bytes as written: no CR inserted before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace osprey::platform
