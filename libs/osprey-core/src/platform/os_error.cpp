/*
 * Builds an error from a system code but replaces its text with the caller's reason, keeping the
 * code visible in the message.
 */
#include "osprey/platform/os_error.hpp"

#include <fmt/format.h>

namespace osprey::platform {

OsError refusal(int code, std::string_view why) {
  OsError error = os_error_from_code(code);
  error.text = fmt::format("{} (os error {})", why, code);
  return error;
}

}  // namespace osprey::platform
