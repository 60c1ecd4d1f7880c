#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "osprey/testing/leftover.hpp"

namespace osprey::testing {

namespace {

/// The fields of /proc/ID/stat after the process's name ("STATE PPID ..."):
/// the line is "PID (NAME) STATE PPID ...", whose NAME may hold anything, so
/// the last ')' ends it.
std::optional<std::string> stat_fields(std::uint32_t id) {
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  return line.substr(close + 1);
}

}  // namespace

void leave_session() {
  // Only the standard streams are kept: a descriptor inherited without
  // close-on-exec (a test's saved standard output) would hold its pipe too.
  ::close_range(3, ~0U, 0);
  ::setsid();
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGHUP, SIG_IGN);
}

bool process_alive(std::uint32_t id) {
  const auto pid = static_cast<pid_t>(id);
  ::waitpid(pid, nullptr, WNOHANG);  // reaps it when it is a child of ours
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A killed process whose parent has not reaped it yet is a zombie: dead.
  const auto fields = stat_fields(id);
  if (!fields) return false;
  char state = 0;
  std::istringstream(*fields) >> state;
  return state != 'Z';
}

std::optional<std::uint32_t> parent_process(std::uint32_t id) {
  const auto fields = stat_fields(id);
  if (!fields) return std::nullopt;
  std::istringstream rest(*fields);
  char state = 0;
  std::uint32_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

void end_process(std::uint32_t id) { ::kill(static_cast<pid_t>(id), SIGKILL); }

}  // namespace osprey::testing
