#include "osprey/platform/system.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <optional>
#include <cstdlib>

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

namespace {

// The console's output code page before this process changed it (0: none
// changed). The console is shared with the parent shell, which would
// otherwise keep UTF-8 after osprey ends. Set once at start-up.
UINT g_saved_output_cp = 0;
// Likewise standard error's console mode before virtual-terminal processing
// was turned on, when it was.
std::optional<DWORD> g_saved_err_mode;

void restore_at_exit() {
  static bool registered = false;
  if (!registered) std::atexit(restore_console);
  registered = true;
}

}  // namespace

void init_console_process() {
  // Output is UTF-8 bytes as written: no CR inserted before LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const UINT previous = GetConsoleOutputCP();  // 0 without a console
  if (previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    g_saved_output_cp = previous;
    restore_at_exit();
  }
}

void restore_console() {
  if (g_saved_output_cp != 0) SetConsoleOutputCP(g_saved_output_cp);
  g_saved_output_cp = 0;
  if (g_saved_err_mode) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), *g_saved_err_mode);
  g_saved_err_mode.reset();
}

bool prepare_stderr_colour() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Not a console (a file, a pipe to the launcher): the codes pass as bytes.
  if (err == nullptr || err == INVALID_HANDLE_VALUE || !GetConsoleMode(err, &mode)) return true;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  if (!SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  g_saved_err_mode = mode;
  restore_at_exit();
  return true;
}

}  // namespace osprey::platform
