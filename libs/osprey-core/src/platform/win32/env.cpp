/*
 * Reads environment variables and the command line as wide text and hands them on as OsString,
 * UTF-8 or paths. The getters for a single variable go through get_env_os, so they agree that an
 * unset variable is nullopt and an empty one is empty text. Environment::current takes a snapshot
 * of the whole block, which later changes to the process environment do not alter.
 */
#include "osprey/platform/env.hpp"

#include <windows.h>
#include <shellapi.h>

#include "osprey/core/ascii.hpp"
#include "platform/env_names.hpp"
#include "osprey/platform/win32/wide.hpp"

namespace osprey::platform {

std::optional<OsString> get_env_os(std::string_view name) {
  const std::wstring wide_name = win32::to_wide(name);
  std::wstring value(256, L'\0');
  while (true) {
    // A successful call need not reset the last error, so a stale ERROR_ENVVAR_NOT_FOUND could
    // make an empty variable look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // 0 is both "unset" and "set to the empty text".
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return OsString();
    }
    // A value of 300 characters first returns 301, the buffer grows to 301, and the next call
    // returns 300, which passes this test.
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);  // the size needed, terminator included
  }
}

std::optional<std::string> get_env(std::string_view name) {
  auto value = get_env_os(name);
  if (!value) return std::nullopt;
  return win32::to_utf8_lossy(*value);
}

std::optional<std::filesystem::path> get_env_path(std::string_view name) {
  auto value = get_env_os(name);
  if (!value) return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

std::optional<std::string> os_to_utf8(const OsString& text) { return win32::to_utf8(text); }

std::string path_to_utf8(const std::filesystem::path& path) { return win32::to_utf8_lossy(path.native()); }

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(win32::to_wide(text)); }

namespace detail {
bool env_name_equal(std::string_view a, std::string_view b) { return ascii_iequal(a, b); }
}  // namespace detail

Environment Environment::current() {
  Environment env;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return env;
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    entry += text.size() + 1;
    // Names may start with '=' (the per-drive folders such as "=C:").
    const std::size_t eq = text.find(L'=', 1);
    // The entry "=C:=C:\work" splits at index 3 into the name "=C:" and the value "C:\work".
    if (eq == std::wstring_view::npos) continue;
    env.entries_.emplace_back(win32::to_utf8_lossy(text.substr(0, eq)), win32::to_utf8_lossy(text.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return env;
}

std::vector<std::string> command_line_args(int argc, char** argv) {
  int count = 0;
  // The wide command line is parsed afresh because argv has already been narrowed to a code page;
  // argv serves only when parsing fails.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) {
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  for (int i = 0; i < count; ++i) args.push_back(win32::to_utf8_lossy(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace osprey::platform
