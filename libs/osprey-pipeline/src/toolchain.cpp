/*
 * Locates the external pieces that the pipeline works with, preferring environment variables over
 * places below a resources root. The functions in `detail` take their surroundings as a ToolEnv,
 * and the public ones of the same names pass in the current process's. Defaults are accepted only
 * when a known file is found there, and a failed search returns an error naming what is missing.
 * Discovery of the full toolchain runs the single searches in turn and stops at the first error.
 */
#include "osprey/pipeline/toolchain.hpp"

#include <array>

#include "osprey/pipeline/ghidra_install.hpp"
#include "osprey/platform/env.hpp"
#include "toolchain_detail.hpp"

namespace osprey::pipeline {

namespace fs = std::filesystem;

namespace detail {

fs::path resources_root(const ToolEnv& env) {
  // The override is returned without a check, so a wrong folder shows only in the searches that
  // build on it.
  if (auto root = env.set("OSPREY_RESOURCES")) return *root;
  // A portable layout: the resources beside the program.
  if (env.executable && env.executable->has_parent_path()) {
    const fs::path folder = env.executable->parent_path();
    // The runtime's CMakeLists.txt marks a portable layout; a program folder without it falls
    // through to the recorded source root.
    if (is_file(folder / "runtime" / "CMakeLists.txt")) return folder;
  }
  return env.source_root;
}

Result<fs::path> find_ps2_recomp_exe(const ToolEnv& env) {
  // Taken as given: a wrong value shows when the recompile stage runs it.
  if (auto exe = env.set("OSPREY_PS2RECOMP_EXE")) return *exe;
  const fs::path root = resources_root(env);
  // Order matters: a program in `tools` wins over one built under `target`.
  const std::array<fs::path, 2> candidates = {root / "tools" / "ps2_recomp.exe",
                                              root / "target" / "ps2recomp" / "bin" / "ps2_recomp.exe"};
  for (const auto& candidate : candidates) {
    if (is_file(candidate)) return candidate;
  }
  return fail("ps2_recomp.exe was not found. Build it with scripts\\build-ps2recomp.ps1 or set OSPREY_PS2RECOMP_EXE.");
}

Result<fs::path> find_ps2recomp_sources(const ToolEnv& env) {
  // A set variable is the only candidate: no fallback to the resources root.
  const fs::path candidate = env.set("OSPREY_PS2RECOMP_SRC").value_or(resources_root(env) / "third_party" / "PS2Recomp");
  // The marker file is required of an override too, so a set but wrong folder ends in the error
  // below, which names that folder.
  if (is_file(candidate / "ps2xRuntime" / "CMakeLists.txt")) return candidate;
  return fail(
      "PS2Recomp's sources are missing at {}. Set OSPREY_PS2RECOMP_SRC or run `git submodule update --init "
      "third_party/PS2Recomp`.",
      platform::path_to_utf8(candidate));
}

Result<fs::path> find_runtime_host(const ToolEnv& env) {
  // This part has no variable of its own; it moves only with the resources root.
  const fs::path candidate = resources_root(env) / "runtime";
  if (is_file(candidate / "CMakeLists.txt")) return candidate;
  return fail("osprey's runtime host is missing at {}", platform::path_to_utf8(candidate));
}

Result<Toolchain> discover_toolchain(const ToolEnv& env) {
  Toolchain toolchain;
  auto ghidra = find_ghidra(env);
  // Each failure is passed on unchanged, and the partly filled toolchain is dropped, so callers
  // get either all four paths or an error.
  if (!ghidra) return fail(std::move(ghidra.error()));
  toolchain.ghidra_dir = std::move(*ghidra);
  auto recompiler = find_ps2_recomp_exe(env);
  if (!recompiler) return fail(std::move(recompiler.error()));
  toolchain.ps2_recomp_exe = std::move(*recompiler);
  auto sources = find_ps2recomp_sources(env);
  if (!sources) return fail(std::move(sources.error()));
  toolchain.ps2recomp_sources = std::move(*sources);
  auto host = find_runtime_host(env);
  if (!host) return fail(std::move(host.error()));
  toolchain.runtime_host = std::move(*host);
  return toolchain;
}

}  // namespace detail

// Each of these wrappers builds a new ToolEnv, so a variable changed between two calls is seen by
// the second.
fs::path resources_root() { return detail::resources_root(detail::ToolEnv::current()); }
Result<fs::path> find_ps2_recomp_exe() { return detail::find_ps2_recomp_exe(detail::ToolEnv::current()); }
Result<fs::path> find_ps2recomp_sources() { return detail::find_ps2recomp_sources(detail::ToolEnv::current()); }
Result<fs::path> find_runtime_host() { return detail::find_runtime_host(detail::ToolEnv::current()); }
Result<Toolchain> discover_toolchain() { return detail::discover_toolchain(detail::ToolEnv::current()); }

// Only joins the path; whether the folder exists is not checked here.
fs::path ghidra_script_dir(const fs::path& checkout) { return checkout / "ps2xRecomp" / "tools" / "ghidra"; }

}  // namespace osprey::pipeline
