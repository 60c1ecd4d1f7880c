/*
 * Turns Windows error codes into OsError values holding the code, a portable kind and a readable
 * text. The overloads that take a call name build on the plain one and put that name in front.
 * Those that read the last error must run before any other Windows call can replace it.
 */
#include "osprey/platform/os_error.hpp"

#include <windows.h>

#include <fmt/format.h>

#include "osprey/platform/win32/wide.hpp"

namespace osprey::platform {
namespace {

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence the pointer to a pointer and the LocalFree below.
  // Inserts are ignored because some messages hold placeholders such as %1 and no arguments are
  // passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length > 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  // The system's texts end in a line break (and sometimes a blank).
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "Unknown error";
  return win32::to_utf8_lossy(text);
}

}  // namespace

OsError os_error_from_code(int code) {
  OsError error;
  error.code = code;
  // Several codes share one kind, so callers that must tell a missing file from a missing folder
  // compare the code instead. Codes not listed keep the kind that OsError starts with.
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      error.kind = OsError::Kind::NotFound;
      break;
    case ERROR_ACCESS_DENIED:
      error.kind = OsError::Kind::AccessDenied;
      break;
    case ERROR_LOCK_VIOLATION:
      error.kind = OsError::Kind::LockViolation;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      error.kind = OsError::Kind::AlreadyExists;
      break;
    default:
      break;
  }
  error.text = fmt::format("{} (os error {})", system_message(static_cast<DWORD>(code)), code);
  return error;
}

OsError last_os_error() { return os_error_from_code(static_cast<int>(GetLastError())); }

OsError os_error_from_code(int code, std::string_view call) {
  OsError error = os_error_from_code(code);
  // Access denied in OpenProcess reads "OpenProcess: Access is denied. (os error 5)" on an English
  // system.
  error.text = fmt::format("{}: {}", call, error.text);
  return error;
}

OsError last_os_error(std::string_view call) { return os_error_from_code(static_cast<int>(GetLastError()), call); }

}  // namespace osprey::platform
