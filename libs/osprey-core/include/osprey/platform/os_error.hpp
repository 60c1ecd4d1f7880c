#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include "osprey/core/error.hpp"

namespace osprey::platform {

/// An operating-system error: the system's code and its own text.
struct OsError {
  enum class Kind { Other, NotFound, AccessDenied, LockViolation, AlreadyExists };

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

/// The same, with the text naming the call that failed ("pipe2: Too many
/// open files (os error 24)"), for calls whose failure the system's text
/// alone does not explain.
OsError last_os_error(std::string_view call);
OsError os_error_from_code(int code, std::string_view call);

/// The system error behind a std::filesystem error code.
inline OsError os_error_of(const std::error_code& code) {
  OsError error = os_error_from_code(code.value());
  if (code.category() != std::system_category()) error.text = code.message();
  return error;
}

/// A refusal of this program's own, under the system's code for it: the
/// text is `why` ("the path is a link, which is never written through (os
/// error 40)").
OsError refusal(int code, std::string_view why);

/// The texts of the refusals that both systems make.
inline constexpr std::string_view NOT_REGULAR_FILE = "not a regular file";
inline constexpr std::string_view LINK_NOT_FOLLOWED = "the path is a link, which is never written through";

}  // namespace osprey::platform
