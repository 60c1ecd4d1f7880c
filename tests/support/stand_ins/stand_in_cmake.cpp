// Role "cmake": CMake as the build step runs it, where no real CMake for
// Windows exists. The configure run (-S <host> -B <build> ...) writes
// <build>/build.ninja holding its arguments, one per line. The build run
// (--build <build> --target ps2EntryRunner --parallel N) fails without
// build.ninja; otherwise it prints Ninja's status lines and a copy of this
// program named osprey-game.exe (which plays the game) appears in <build>,
// or "ninja: no work to do." when the game is there already.
//
// Knobs: STANDIN_CMAKE_CONFIGURE_EXIT  exit code of the configure run
//        STANDIN_CMAKE_NO_GAME         set: the build run writes no game

#include <filesystem>
#include <fstream>
#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "role.hpp"

namespace {

using osprey::testing::stand_in::RoleContext;
namespace fs = std::filesystem;
namespace platform = osprey::platform;

int configure(const RoleContext& ctx) {
  const auto& args = ctx.args();
  fs::path build;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-B") build = platform::path_from_utf8(args[i + 1]);
  }
  RoleContext::out("-- Configuring done\n");
  if (auto code = ctx.knob("CONFIGURE_EXIT")) {
    RoleContext::err("CMake Error: configure failed as asked\n");
    return std::stoi(*code);
  }
  std::ofstream out(build / "build.ninja", std::ios::binary | std::ios::trunc);
  for (const auto& arg : args) out << arg << "\n";
  RoleContext::out("-- Build files have been written to: " + platform::path_to_utf8(build) + "\n");
  return out ? 0 : 1;
}

int build(const RoleContext& ctx) {
  const auto& args = ctx.args();
  if (args.size() != 6 || args[2] != "--target" || args[3] != "ps2EntryRunner" || args[4] != "--parallel") {
    RoleContext::err("cmake stand-in: unexpected build arguments\n");
    return 87;
  }
  const fs::path dir = platform::path_from_utf8(args[1]);
  if (!fs::is_regular_file(dir / "build.ninja")) {
    RoleContext::err("ninja: error: loading 'build.ninja': not found\n");
    return 1;
  }
  const fs::path game = dir / "osprey-game.exe";
  if (fs::exists(game)) {
    RoleContext::out("ninja: no work to do.\n");
    return 0;
  }
  RoleContext::out("[1/2] Building CXX object main.cpp.obj\n[2/2] Linking CXX executable osprey-game.exe\n");
  if (ctx.knob("NO_GAME")) return 0;
  auto self = platform::executable_path();
  if (!self) return 1;
  return platform::copy_file(*self, game) ? 0 : 1;
}

int run_cmake(const RoleContext& ctx) {
  const auto& args = ctx.args();
  if (!args.empty() && args[0] == "-S") return configure(ctx);
  if (args.size() > 1 && args[0] == "--build") return build(ctx);
  RoleContext::err("cmake stand-in: unexpected arguments\n");
  return 87;
}

// Ninja itself is only named to CMake, never run by the build step.
int run_ninja(const RoleContext&) {
  RoleContext::out("1.11.1\n");
  return 0;
}

}  // namespace

OSPREY_STAND_IN_ROLE("cmake", run_cmake);
OSPREY_STAND_IN_ROLE("ninja", run_ninja);
