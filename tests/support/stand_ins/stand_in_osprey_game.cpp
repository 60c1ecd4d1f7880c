// Role "osprey-game": the built game as `run` starts it. It prints its
// arguments ("arg=<argument>"), its working folder ("cwd=<folder>") and the
// frame-limit variables ("OSPREY_FRAME_LIMIT_ADDR=<value or <unset>>", the
// same for OSPREY_FRAME_LIMIT) on standard output, and "game stderr line" on
// standard error. Its exit code comes from the common EXIT knob.

#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "role.hpp"

namespace {

using osprey::testing::stand_in::RoleContext;
namespace platform = osprey::platform;

int run_osprey_game(const RoleContext& ctx) {
  for (const auto& arg : ctx.args()) RoleContext::out("arg=" + arg + "\n");
  auto cwd = platform::current_dir();
  RoleContext::out("cwd=" + (cwd ? platform::path_to_utf8(*cwd) : std::string("<unknown>")) + "\n");
  for (const char* name : {"OSPREY_FRAME_LIMIT_ADDR", "OSPREY_FRAME_LIMIT"}) {
    RoleContext::out(std::string(name) + "=" + platform::get_env(name).value_or("<unset>") + "\n");
  }
  RoleContext::err("game stderr line\n");
  return 0;
}

}  // namespace

OSPREY_STAND_IN_ROLE("osprey-game", run_osprey_game);
