/*
 * Tests whether a path is absolute, finds the user's base folder and opens a folder in Explorer,
 * all by Windows rules. The folder lookup and the Explorer launch read the environment on each
 * call, and a missing or empty variable becomes a failed result. No state is kept between calls.
 */
#include "platform/desktop.hpp"

#include <windows.h>

#include "osprey/core/env_paths.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::launcher::platform {

using osprey::platform::last_os_error;

namespace {
bool is_separator(char c) { return c == '\\' || c == '/'; }
}  // namespace

bool is_absolute_path(std::string_view path) {
  // C:\x and C:/x pass. C:x depends on the drive's current folder and \x on the current drive, so
  // both are refused.
  if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && is_separator(path[2])) {
    return true;
  }
  // \\server\share, \\?\ and \\.\ device paths.
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]);
}

Result<std::filesystem::path> user_base_dir() {
  // LOCALAPPDATA first is the console program's rule too; its other
  // fallbacks are for other systems.
  auto value = osprey::platform::get_env_path("LOCALAPPDATA");
  auto dir = osprey::user_osprey_dir();
  if (!value || value->empty() || !dir) return fail("LOCALAPPDATA is not set");
  return *dir;
}

Status open_in_explorer(const std::filesystem::path& folder) {
  auto windir = osprey::platform::get_env_path("WINDIR");
  if (!windir || windir->empty()) return fail("The Windows folder could not be located");
  // CreateProcessW may write into its command line, so this has to be a mutable string of its own.
  // The quotes keep a folder with spaces as one argument.
  std::wstring line = L"\"" + (*windir / L"explorer.exe").native() + L"\" \"" + folder.native() + L"\"";
  const std::wstring program = (*windir / L"explorer.exe").native();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
    return fail(last_os_error().to_error().context("Opening the target with Explorer"));
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return {};
}

std::string_view cli_file_name() { return "osprey.exe"; }
std::string_view build_preset() { return "windows"; }

}  // namespace osprey::launcher::platform
