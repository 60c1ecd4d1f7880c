#pragma once

#include <windows.h>

#include <cstdint>

#include "osprey/platform/os_handle.hpp"

namespace osprey::platform::win32 {

/// Takes ownership of a handle. Calls report failure with either null or
/// INVALID_HANDLE_VALUE; both become an empty OsHandle.
inline OsHandle own(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return OsHandle();
  return OsHandle(reinterpret_cast<std::intptr_t>(handle));
}

/// The handle held, or INVALID_HANDLE_VALUE.
inline HANDLE raw(const OsHandle& handle) { return reinterpret_cast<HANDLE>(handle.get()); }

/// The handle held, or null where a call takes null for "none" (the
/// standard handles of STARTUPINFO).
inline HANDLE raw_or_null(const OsHandle& handle) { return handle.valid() ? raw(handle) : nullptr; }

/// Closes a search handle of FindFirstFileExW, which CloseHandle does not take.
struct FindCloser {
  void operator()(HANDLE find) const { FindClose(find); }
};

}  // namespace osprey::platform::win32
