#pragma once

// Folder trees of the outside tools, as the toolchain finders test for them:
// a Ghidra install, JDKs, Visual Studio with vswhere.exe, a PS2Recomp
// checkout, the runtime host and a whole resources folder. Programs in them
// are tool stand-ins (tool_stand_in.hpp). Every builder creates missing
// parents, returns the folder it built and throws when it cannot write.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace osprey::testing {

/// The extension the Ghidra install must carry.
inline constexpr std::string_view GHIDRA_EXTENSION = "ghidra-emotionengine-reloaded";

/// application.properties naming `java_min` as the lowest Java version.
std::string ghidra_application_properties(std::string_view java_min);

struct GhidraTree {
  /// support\analyzeHeadless.bat (a batch stand-in of role "analyzeheadless").
  bool analyze_headless = true;
  /// Ghidra\Extensions\ghidra-emotionengine-reloaded.
  bool extension = true;
  /// Ghidra\application.properties as written; none: no file.
  std::optional<std::string> application_properties = ghidra_application_properties("21");
  /// support\launch.properties as written; none: no file.
  std::optional<std::string> launch_properties = std::string("JAVA_HOME_OVERRIDE=\nVMARGS=-Xshare:off\n");
};

/// A Ghidra install in `dir` (name it ghidra_<version>_PUBLIC for the search).
std::filesystem::path make_ghidra_install(const std::filesystem::path& dir, const GhidraTree& tree = {});

/// A JDK in `dir` whose `release` file says JAVA_VERSION="<java_version>".
std::filesystem::path make_jdk(const std::filesystem::path& dir, std::string_view java_version);

struct VisualStudioTree {
  /// Common7\IDE\CommonExtensions\Microsoft\CMake\CMake\bin\cmake.exe (role "cmake").
  bool cmake = true;
  /// Common7\IDE\CommonExtensions\Microsoft\CMake\Ninja\ninja.exe (role "ninja").
  bool ninja = true;
};

/// A Visual Studio installation in `dir`: Common7\Tools\VsDevCmd.bat (a batch
/// stand-in of role "vsdevcmd") and the bundled CMake and Ninja.
std::filesystem::path make_visual_studio(const std::filesystem::path& dir, const VisualStudioTree& tree = {});

/// The CMake folder of a Visual Studio installation.
std::filesystem::path visual_studio_cmake_dir(const std::filesystem::path& installation);

/// vswhere.exe (role "vswhere") where the finder looks under the folder that
/// ProgramFiles(x86) names: <dir>\Microsoft Visual Studio\Installer\vswhere.exe.
/// Returns the program's path.
std::filesystem::path make_vswhere(const std::filesystem::path& program_files_x86);

/// A PS2Recomp checkout in `dir`: ps2xRuntime and ps2xIOP with their
/// CMakeLists.txt and a source file each, and
/// ps2xRecomp\tools\ghidra\ExportPS2Functions.java.
std::filesystem::path make_ps2recomp_checkout(const std::filesystem::path& dir);

/// The runtime host in `dir`: CMakeLists.txt and main.cpp.
std::filesystem::path make_runtime_host(const std::filesystem::path& dir);

/// A resources folder in `dir`: tools\ps2_recomp.exe (role "ps2_recomp"),
/// third_party\PS2Recomp (a checkout) and runtime (the runtime host).
std::filesystem::path make_resources_root(const std::filesystem::path& dir);

}  // namespace osprey::testing
