#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/testing/game_build_trees.hpp"
#include "osprey/testing/tool_stand_in.hpp"

namespace osprey::testing {
namespace {

namespace fs = std::filesystem;

void script(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
}

}  // namespace

fs::path make_build_visual_studio(const fs::path& dir, bool with_cmake, bool with_ninja) {
  // Sourced by the cmd stand-in, as cmd.exe runs a batch file in its own session.
  script(dir / "Common7" / "Tools" / "VsDevCmd.bat",
         "export VCToolsInstallDir='" + std::string(STAND_IN_VC_TOOLS) + "'\nexport OSPREY_VSDEVCMD_RAN=1\n");
  const fs::path tools = dir / "Common7" / "IDE" / "CommonExtensions" / "Microsoft" / "CMake";
  if (with_cmake) script(tools / "CMake" / "bin" / "cmake.exe", "#!/bin/sh\nexec cmake \"$@\"\n");
  if (with_ninja) script(tools / "Ninja" / "ninja.exe", "#!/bin/sh\nexec ninja \"$@\"\n");
  return dir;
}

bool install_cmd_shell(const fs::path& bin_dir) {
  install_stand_in(bin_dir / "cmd.exe");
  return true;
}

bool builds_for_real() { return true; }

}  // namespace osprey::testing
