#include "platform/desktop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "osprey/platform/env.hpp"
#include "osprey/platform/process.hpp"

namespace osprey::launcher::platform {

using osprey::platform::OsResult;
using osprey::platform::last_os_error;

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

Result<std::filesystem::path> local_app_data() {
  // LOCALAPPDATA first, so that tests and Windows-minded set-ups can point
  // the launcher anywhere; then the XDG rules.
  for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
    if (auto value = osprey::platform::get_env_path(name); value && !value->empty()) return *value;
  }
  if (auto home = osprey::platform::get_env_path("HOME"); home && !home->empty()) {
    return *home / ".local" / "share";
  }
  return fail("LOCALAPPDATA is not set");
}

OsResult<bool> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return std::unexpected(last_os_error());
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto error = last_os_error();
      ::close(fd);
      return std::unexpected(error);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    auto error = last_os_error();
    ::close(fd);
    return std::unexpected(error);
  }
  ::close(fd);
  return true;
}

Status open_in_explorer(const std::filesystem::path& folder) {
  // OSPREY_OPENER names another opener (tests use a stand-in).
  osprey::platform::Command command;
  command.program = osprey::platform::get_env_path("OSPREY_OPENER").value_or("xdg-open");
  if (command.program.empty()) command.program = "xdg-open";
  command.args = {osprey::platform::path_to_utf8(folder)};
  command.out = osprey::platform::Stdio::Null;
  command.err = osprey::platform::Stdio::Null;
  auto child = osprey::platform::Child::spawn(command);
  if (!child) return fail(child.error().to_error().context("Opening the target with the file manager"));
  // The opener returns at once; reap it on a thread so it leaves no zombie.
  std::thread([c = std::move(*child)]() mutable { (void)c.wait(); }).detach();
  return {};
}

std::string_view cli_file_name() { return "osprey"; }
std::string_view build_preset() { return "linux"; }

}  // namespace osprey::launcher::platform
