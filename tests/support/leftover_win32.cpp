/*
 * Finds processes by id through a handle or snapshot that is closed before the call returns, so
 * nothing is kept between calls.
 */
#include <windows.h>

#include <tlhelp32.h>

#include "osprey/testing/leftover.hpp"

namespace osprey::testing {

void leave_session() {}

bool process_alive(std::uint32_t id) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!process) return false;
  // The handle is signalled once the process has ended, so a zero wait that times out means it
  // still runs.
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

std::optional<std::uint32_t> parent_process(std::uint32_t id) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set first, and parent would then stay empty.
  entry.dwSize = sizeof entry;
  std::optional<std::uint32_t> parent;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == id) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  ::CloseHandle(snapshot);
  return parent;
}

void end_process(std::uint32_t id) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id);
  if (!process) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

}  // namespace osprey::testing
