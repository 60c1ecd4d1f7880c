/*
 * Closes the held handle and marks it empty, making repeated resets harmless.
 */
#include "osprey/platform/os_handle.hpp"

#include <windows.h>

namespace osprey::platform {

void OsHandle::reset() {
  if (raw_ != NONE) ::CloseHandle(reinterpret_cast<HANDLE>(raw_));
  raw_ = NONE;
}

}  // namespace osprey::platform
