#pragma once

// Trees for the game build and the whole `prepare` road: a PS2Recomp
// checkout and a runtime host project that really compile, and a Visual
// Studio tree whose VsDevCmd.bat, CMake and Ninja lead to the real CMake and
// Ninja on POSIX and to the cmake and ninja stand-ins on Windows.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osprey::testing {

/// The VCToolsInstallDir that the VsDevCmd.bat of build_visual_studio sets.
inline constexpr std::string_view STAND_IN_VC_TOOLS = "C:\\osprey-stand-in\\VC\\";

/// A Visual Studio installation in `dir` for the build step: VsDevCmd.bat
/// sets VCToolsInstallDir (on POSIX a script that the cmd stand-in sources),
/// and the bundled cmake.exe and ninja.exe run the real tools on POSIX and
/// are the stand-ins of those roles on Windows. Returns `dir`.
std::filesystem::path make_build_visual_studio(const std::filesystem::path& dir, bool with_cmake = true,
                                               bool with_ninja = true);

/// make_build_visual_studio's tree for builds of the real runtime (POSIX
/// only): its cmake.exe adds `configure_args` to a configure run (options the
/// build step does not pass, such as where FetchContent finds the runtime's
/// sources), and gives a build run `build_jobs` compile jobs when set.
std::filesystem::path make_real_build_visual_studio(const std::filesystem::path& dir,
                                                    const std::vector<std::string>& configure_args,
                                                    std::optional<unsigned> build_jobs);

/// Where the build step's cmd.exe comes from: on POSIX the cmd stand-in is
/// installed in `bin_dir`, which the caller puts first on PATH; Windows has
/// its own. Returns whether `bin_dir` must go on PATH.
bool install_cmd_shell(const std::filesystem::path& bin_dir);

/// Whether the build step runs the real CMake, Ninja and compiler (POSIX) or
/// the stand-ins that honour their contract (Windows under wine).
bool builds_for_real();

/// A PS2Recomp checkout of a few files that compile and that no source patch
/// names, with the Ghidra export script. Returns `dir`.
std::filesystem::path make_buildable_checkout(const std::filesystem::path& dir);

/// The runtime host: a CMake project with the target ps2EntryRunner that
/// compiles every staged source into osprey-game.exe in the build folder, and
/// a main.cpp that prints its arguments ("arg=..."), the frame-limit
/// variables and a line on standard error, and exits with the code in
/// OSPREY_TEST_GAME_EXIT (default 0). Returns `dir`.
std::filesystem::path make_buildable_runtime_host(const std::filesystem::path& dir);

}  // namespace osprey::testing
