/*
 * Answers the launcher's operating-system questions on POSIX and starts the file manager as a
 * child process whose end the caller does not wait for. The fixed names at the end are those of
 * the Linux build.
 */
#include "platform/desktop.hpp"

#include <thread>

#include "osprey/core/env_paths.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/process.hpp"

namespace osprey::launcher::platform {

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

Result<std::filesystem::path> user_base_dir() {
  if (auto dir = osprey::user_osprey_dir()) return *dir;
  return fail("LOCALAPPDATA is not set (nor XDG_CACHE_HOME, nor HOME)");
}

Status open_in_explorer(const std::filesystem::path& folder) {
  // OSPREY_OPENER names another opener (tests use a stand-in).
  osprey::platform::Command command;
  command.program = osprey::platform::get_env_path("OSPREY_OPENER").value_or("xdg-open");
  // A variable that is set but empty counts as unset.
  if (command.program.empty()) command.program = "xdg-open";
  command.args = {osprey::platform::path_to_utf8(folder)};
  command.out = osprey::platform::Stdio::Null;
  command.err = osprey::platform::Stdio::Null;
  auto child = osprey::platform::Child::spawn(command);
  // Only a failure to start is reported; the opener's own exit status is dropped on the thread.
  if (!child) return fail(child.error().to_error().context("Opening the target with the file manager"));
  // The opener returns at once; reap it on a thread so it leaves no zombie.
  std::thread([c = std::move(*child)]() mutable { (void)c.wait(); }).detach();
  return {};
}

std::string_view cli_file_name() { return "osprey"; }
std::string_view build_preset() { return "linux"; }

}  // namespace osprey::launcher::platform
