/*
 * Tells whether a process still runs by a wait of zero length on its handle: a timeout means that
 * it has not ended.
 */
#include <windows.h>

#include "launcher_test_support.hpp"

namespace osprey::launcher::testing {

bool process_alive(std::uint32_t id) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!process) return false;
  // An ended process can still be opened while somebody holds a handle to it, so a successful
  // OpenProcess alone does not show that it runs.
  const bool alive = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return alive;
}

}  // namespace osprey::launcher::testing
