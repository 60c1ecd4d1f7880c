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

/// The text as one word of a shell command.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

const fs::path CMAKE_DIR = fs::path("Common7") / "IDE" / "CommonExtensions" / "Microsoft" / "CMake";

/// The Visual Studio tree without its CMake: VsDevCmd.bat, and Ninja when asked.
void write_tree(const fs::path& dir, bool with_ninja) {
  // Sourced by the cmd stand-in, as cmd.exe runs a batch file in its own session.
  script(dir / "Common7" / "Tools" / "VsDevCmd.bat",
         "export VCToolsInstallDir='" + std::string(STAND_IN_VC_TOOLS) + "'\nexport OSPREY_VSDEVCMD_RAN=1\n");
  if (with_ninja) script(dir / CMAKE_DIR / "Ninja" / "ninja.exe", "#!/bin/sh\nexec ninja \"$@\"\n");
}

}  // namespace

fs::path make_build_visual_studio(const fs::path& dir, bool with_cmake, bool with_ninja) {
  write_tree(dir, with_ninja);
  if (with_cmake) script(dir / CMAKE_DIR / "CMake" / "bin" / "cmake.exe", "#!/bin/sh\nexec cmake \"$@\"\n");
  return dir;
}

fs::path make_real_build_visual_studio(const fs::path& dir, const std::vector<std::string>& configure_args,
                                       std::optional<unsigned> build_jobs) {
  write_tree(dir, true);
  std::string extra;
  for (const std::string& arg : configure_args) extra += " " + shell_quoted(arg);
  // The build step's runs: "-S ..." configures, "--build ..." builds; a
  // later --parallel overrides the step's own.
  const std::string jobs = build_jobs ? " --parallel " + std::to_string(*build_jobs) : "";
  script(dir / CMAKE_DIR / "CMake" / "bin" / "cmake.exe",
         "#!/bin/sh\ncase \"$1\" in\n  -S) exec cmake \"$@\"" + extra + " ;;\n  --build) exec cmake \"$@\"" + jobs +
             " ;;\nesac\nexec cmake \"$@\"\n");
  return dir;
}

bool install_cmd_shell(const fs::path& bin_dir) {
  install_stand_in(bin_dir / "cmd.exe");
  return true;
}

bool builds_for_real() { return true; }

}  // namespace osprey::testing
