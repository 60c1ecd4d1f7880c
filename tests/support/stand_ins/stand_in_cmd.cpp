// Role "cmd": cmd.exe on POSIX, as far as the build step uses it. Called as
// `cmd.exe /d /s /c ""<batch>" <options> && set"`, it sources the batch file
// (a shell script on POSIX) in a shell and, when that succeeds, prints the
// shell's environment, as `set` does. Windows has its own cmd.exe.

#include <cstdlib>
#include <string>

#include "role.hpp"

namespace {

using osprey::testing::stand_in::RoleContext;

int run_cmd(const RoleContext& ctx) {
  const auto& args = ctx.args();
  if (args.size() < 4 || args[0] != "/d" || args[1] != "/s" || args[2] != "/c") {
    RoleContext::err("cmd stand-in: expected /d /s /c and a command\n");
    return 87;
  }
  std::string line;
  for (std::size_t i = 3; i < args.size(); ++i) line += (i > 3 ? " " : "") + args[i];
  std::erase(line, '"');
  const auto options = line.find(" -arch=amd64 -host_arch=amd64 -no_logo && set");
  if (options == std::string::npos) {
    RoleContext::err("cmd stand-in: unexpected command: " + line + "\n");
    return 87;
  }
  const std::string batch = line.substr(0, options);
  const int status = std::system((". '" + batch + "' && env").c_str());
  return status == 0 ? 0 : 1;
}

}  // namespace

OSPREY_STAND_IN_ROLE("cmd", run_cmd);
