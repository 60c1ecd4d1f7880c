/*
 * Turns errno values into OsError: a kind for the few codes told apart, the raw code, and a
 * readable text. The overloads with a call name build on the plain one and put that name in front,
 * as in "fork: Cannot allocate memory (os error 12)".
 */
#include "osprey/platform/os_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace osprey::platform {

OsError os_error_from_code(int code) {
  OsError error;
  error.code = code;
  switch (code) {
    case ENOENT:
      error.kind = OsError::Kind::NotFound;
      break;
    case EACCES:
    case EPERM:
      error.kind = OsError::Kind::AccessDenied;
      break;
    case EEXIST:
      error.kind = OsError::Kind::AlreadyExists;
      break;
    default:
      break;
  }
  char buffer[256];
  // The GNU strerror_r: returns the text, which may or may not be in `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  error.text = fmt::format("{} (os error {})", text, code);
  return error;
}

// Call this right after the failure, since a later library call may overwrite errno.
OsError last_os_error() { return os_error_from_code(errno); }

OsError os_error_from_code(int code, std::string_view call) {
  OsError error = os_error_from_code(code);
  error.text = fmt::format("{}: {}", call, error.text);
  return error;
}

OsError last_os_error(std::string_view call) { return os_error_from_code(errno, call); }

}  // namespace osprey::platform
