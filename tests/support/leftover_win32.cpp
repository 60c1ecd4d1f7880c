#include <windows.h>

#include "osprey/testing/leftover.hpp"

namespace osprey::testing {

void leave_session() {}

bool process_alive(std::uint32_t id) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!process) return false;
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

void end_process(std::uint32_t id) {
  HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id);
  if (!process) return;
  ::TerminateProcess(process, 1);
  ::CloseHandle(process);
}

}  // namespace osprey::testing
