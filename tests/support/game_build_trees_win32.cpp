#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "osprey/testing/game_build_trees.hpp"
#include "osprey/testing/tool_stand_in.hpp"

namespace osprey::testing {

namespace fs = std::filesystem;

fs::path make_build_visual_studio(const fs::path& dir, bool with_cmake, bool with_ninja) {
  // cmd.exe runs this in its own session, so `set` afterwards shows the variable.
  const fs::path batch = dir / "Common7" / "Tools" / "VsDevCmd.bat";
  // Opening an ofstream does not create missing folders.
  fs::create_directories(batch.parent_path());
  // The stream is a temporary, so the file is closed when this statement ends. The quotes enclose
  // the whole assignment and do not become part of the value.
  std::ofstream(batch, std::ios::binary | std::ios::trunc)
      << "@echo off\r\nset \"VCToolsInstallDir=" << STAND_IN_VC_TOOLS << "\"\r\nset OSPREY_VSDEVCMD_RAN=1\r\n";
  const fs::path tools = dir / "Common7" / "IDE" / "CommonExtensions" / "Microsoft" / "CMake";
  if (with_cmake) install_stand_in(tools / "CMake" / "bin" / "cmake.exe");
  if (with_ninja) install_stand_in(tools / "Ninja" / "ninja.exe");
  return dir;
}

bool install_cmd_shell(const fs::path&) { return false; }

bool builds_for_real() { return false; }

}  // namespace osprey::testing
