#include "osprey/testing/toolchain_trees.hpp"


#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"

namespace osprey::testing {
namespace {

namespace fs = std::filesystem;


}  // namespace

// `java_min` goes in unchecked, so "21" gives the line `application.java.min=21`; the maximum is
// left blank.
std::string ghidra_application_properties(std::string_view java_min) {
  return "application.name=Ghidra\napplication.version=12.1\napplication.release.name=PUBLIC\n"
         "application.java.min=" +
         std::string(java_min) + "\napplication.java.max=\n";
}

fs::path make_ghidra_install(const fs::path& dir, const GhidraTree& tree) {
  // Made up front so that the folder exists even when every part of `tree` is switched off.
  fs::create_directories(dir);
  if (tree.analyze_headless) install_batch_stand_in(dir / "support" / "analyzeHeadless.bat", "analyzeheadless");
  if (tree.extension) {
    const fs::path extension = dir / "Ghidra" / "Extensions" / platform::path_from_utf8(GHIDRA_EXTENSION);
    write_file(extension / "extension.properties", "name=" + std::string(GHIDRA_EXTENSION) + "\n");
  }
  // An unset optional leaves the file out, while an empty string writes an empty file, so a test
  // can tell the two cases apart.
  if (tree.application_properties) write_file(dir / "Ghidra" / "application.properties", *tree.application_properties);
  if (tree.launch_properties) write_file(dir / "support" / "launch.properties", *tree.launch_properties);
  return dir;
}

fs::path make_jdk(const fs::path& dir, std::string_view java_version) {
  write_file(dir / "release", "IMPLEMENTOR=\"Stand-in\"\nJAVA_VERSION=\"" + std::string(java_version) + "\"\n");
  return dir;
}

// Only joins the path and checks nothing, so it also serves for trees built without CMake or
// Ninja.
fs::path visual_studio_cmake_dir(const fs::path& installation) {
  return installation / "Common7" / "IDE" / "CommonExtensions" / "Microsoft" / "CMake";
}

fs::path make_visual_studio(const fs::path& dir, const VisualStudioTree& tree) {
  install_batch_stand_in(dir / "Common7" / "Tools" / "VsDevCmd.bat", "vsdevcmd");
  fs::create_directories(dir / "VC" / "Tools" / "MSVC");
  const fs::path cmake_dir = visual_studio_cmake_dir(dir);
  if (tree.cmake) install_stand_in(cmake_dir / "CMake" / "bin" / "cmake.exe");
  if (tree.ninja) install_stand_in(cmake_dir / "Ninja" / "ninja.exe");
  return dir;
}

fs::path make_vswhere(const fs::path& program_files_x86) {
  return install_stand_in(program_files_x86 / "Microsoft Visual Studio" / "Installer" / "vswhere.exe");
}

fs::path make_ps2recomp_checkout(const fs::path& dir) {
  write_file(dir / "ps2xRuntime" / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(ps2xRuntime CXX)\n");
  write_file(dir / "ps2xRuntime" / "src" / "lib" / "ps2_runtime.cpp", "// runtime\n");
  write_file(dir / "ps2xIOP" / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(ps2xIOP CXX)\n");
  write_file(dir / "ps2xIOP" / "src" / "iop.cpp", "// iop\n");
  // The analyzeheadless role looks for a script of this name in its `-scriptPath` folder and ends
  // with 2 when it isn't there.
  write_file(dir / "ps2xRecomp" / "tools" / "ghidra" / "ExportPS2Functions.java", "// export script\n");
  return dir;
}

fs::path make_runtime_host(const fs::path& dir) {
  write_file(dir / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(osprey_runtime CXX)\n");
  write_file(dir / "main.cpp", "int main() { return 0; }\n");
  return dir;
}

fs::path make_resources_root(const fs::path& dir) {
  // The file name matters: `ps2_recomp` is the role the copy plays.
  install_stand_in(dir / "tools" / "ps2_recomp.exe");
  make_ps2recomp_checkout(dir / "third_party" / "PS2Recomp");
  make_runtime_host(dir / "runtime");
  return dir;
}

}  // namespace osprey::testing
