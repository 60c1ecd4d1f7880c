#pragma once

// Where the outside inputs of a recompile live on this PC: the Ghidra install
// (ghidra_install.hpp), ps2_recomp.exe, the PS2Recomp checkout and the
// runtime host. The finders only read the environment and file metadata; no
// result is cached.

#include <filesystem>

#include "osprey/core/error.hpp"

namespace osprey::pipeline {

/// The outside inputs of one `prepare` run. Paths are kept as found or built.
struct Toolchain {
  std::filesystem::path ghidra_dir;
  std::filesystem::path ps2_recomp_exe;
  std::filesystem::path ps2recomp_sources;
  std::filesystem::path runtime_host;
};

/// The folder the resources are looked for in: OSPREY_RESOURCES, else the
/// executable's folder when it holds runtime/CMakeLists.txt, else the source
/// tree this program was built from.
std::filesystem::path resources_root();

/// OSPREY_PS2RECOMP_EXE (unchecked), else tools/ps2_recomp.exe or
/// target/ps2recomp/bin/ps2_recomp.exe under the resources root.
Result<std::filesystem::path> find_ps2_recomp_exe();

/// OSPREY_PS2RECOMP_SRC, else third_party/PS2Recomp under the resources root;
/// it must hold ps2xRuntime/CMakeLists.txt.
Result<std::filesystem::path> find_ps2recomp_sources();

/// runtime under the resources root; it must hold CMakeLists.txt.
Result<std::filesystem::path> find_runtime_host();

/// The folder of the Ghidra export script in a PS2Recomp checkout.
std::filesystem::path ghidra_script_dir(const std::filesystem::path& checkout);

/// Ghidra, the recompiler, the checkout and the runtime host, found in this
/// order; the first failure is returned as it is.
Result<Toolchain> discover_toolchain();

}  // namespace osprey::pipeline
