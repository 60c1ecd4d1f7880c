#pragma once

#include <expected>
#include <string>

#include "osprey/core/error.hpp"

namespace osprey::platform {

/// An operating-system error: the system's code and its own text.
struct OsError {
  enum class Kind { Other, NotFound, AccessDenied, LockViolation };

  Kind kind = Kind::Other;
  int code = 0;      ///< errno on POSIX, the GetLastError value on Windows
  std::string text;  ///< the system's message, e.g. "No such file or directory (os error 2)"

  bool not_found() const { return kind == Kind::NotFound; }
  Error to_error() const { return Error(text); }
};

template <typename T>
using OsResult = std::expected<T, OsError>;

/// The error of the last failed system call on this thread (errno or GetLastError).
OsError last_os_error();
/// The error for a given system code.
OsError os_error_from_code(int code);

}  // namespace osprey::platform
