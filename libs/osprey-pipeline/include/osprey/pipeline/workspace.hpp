#pragma once

#include <filesystem>
#include <string_view>

#include "osprey/core/error.hpp"

namespace osprey::pipeline {

/// The per-game folders under the cache folder.
struct GameWorkspace {
  std::filesystem::path root;    ///< <cache>/<serial>; also holds the lock file
  std::filesystem::path disc;    ///< the extracted disc
  std::filesystem::path ghidra;  ///< the Ghidra project and function list
  std::filesystem::path map;     ///< the function map
  std::filesystem::path recomp;  ///< the recompiler's configuration and generated C++
  std::filesystem::path stage;   ///< the staged build tree
  std::filesystem::path build;   ///< the build folder and the game executable
};

/// The workspace of one game; touches nothing on disk.
GameWorkspace workspace_paths(const std::filesystem::path& cache_dir, std::string_view serial);

/// The supported game's workspace, every folder checked against the source
/// tree and created (with missing parents), in the order root, disc, ghidra,
/// map, recomp, stage, build. Nothing that exists is emptied.
Result<GameWorkspace> create_workspace(const std::filesystem::path& cache_dir);

}  // namespace osprey::pipeline
