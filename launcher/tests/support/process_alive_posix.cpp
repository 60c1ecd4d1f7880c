#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "launcher_test_support.hpp"

namespace osprey::launcher::testing {

bool process_alive(std::uint32_t id) {
  const auto pid = static_cast<pid_t>(id);
  ::waitpid(pid, nullptr, WNOHANG);  // reaps it when it is a child of ours
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A killed process whose parent has not reaped it yet is a zombie: dead.
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace osprey::launcher::testing
