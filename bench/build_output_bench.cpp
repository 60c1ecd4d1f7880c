// Runs the build step of `prepare` once on a workspace whose build folder is
// configured already (so only the build run of CMake starts) and prints its
// time in milliseconds on standard error.
// Usage: osprey-build-output-bench <visual studio folder> <workspace root>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/workspace.hpp"

int main(int argc, char** argv) {
  namespace pipeline = osprey::pipeline;
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <visual studio folder> <workspace root>\n", argv[0]);
    return 2;
  }
  const fs::path vs = argv[1];
  const fs::path root = argv[2];
  const pipeline::GameBuildTools tools{vs, vs / "vswhere.exe", root / "host"};
  const pipeline::GameWorkspace workspace = pipeline::workspace_paths(root, "BENCH");
  const auto started = std::chrono::steady_clock::now();
  auto exe = pipeline::build_game_with([&] { return osprey::Result<pipeline::GameBuildTools>(tools); }, workspace,
                                       root / "deps");
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!exe) {
    std::fprintf(stderr, "build step failed: %s\n", exe.error().message().c_str());
    return 1;
  }
  std::fprintf(stderr, "step_ms %.0f\n", ms);
  return 0;
}
