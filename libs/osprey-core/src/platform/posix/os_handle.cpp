#include "osprey/platform/os_handle.hpp"

#include <unistd.h>

namespace osprey::platform {

void OsHandle::reset() {
  // No retry on EINTR: on Linux the descriptor is released all the same.
  if (raw_ != NONE) ::close(static_cast<int>(raw_));
  raw_ = NONE;
}

}  // namespace osprey::platform
