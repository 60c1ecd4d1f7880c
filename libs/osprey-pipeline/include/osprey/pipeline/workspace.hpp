#pragma once

#include <filesystem>
#include <string_view>

#include "osprey/core/error.hpp"
#include "osprey/platform/owned_folder.hpp"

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
/// map, recomp, stage, build. Nothing that exists is emptied. The root is
/// followed as any path; a link or special file in the place of one of the
/// six folders is replaced by a real folder (with a warning).
Result<GameWorkspace> create_workspace(const std::filesystem::path& cache_dir);

/// The owner of what lies below a workspace root: the root is followed,
/// nothing below it (platform::OwnedFolder). Its warnings begin with `label`
/// and go to the target "osprey_pipeline::" and `label` (for the extract
/// step, EXTRACT_TARGET).
platform::OwnedFolder workspace_owner(const std::filesystem::path& root, std::string_view label);
/// The owner of a step's folder, a folder of the workspace root: that root
/// (the folder's parent) is followed, and neither the folder nor anything in it.
platform::OwnedFolder step_owner(const std::filesystem::path& step_folder, std::string_view step);

}  // namespace osprey::pipeline
