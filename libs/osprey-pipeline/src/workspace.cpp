/*
 * Lays out the folders of one game under the cache folder, creates them, and builds the
 * OwnedFolder objects through which steps change them. create_workspace takes its paths from
 * workspace_paths and its owner from workspace_owner. step_owner leads to workspace_owner too,
 * with the step's parent folder as the root.
 */
#include "osprey/pipeline/workspace.hpp"

#include <fmt/format.h>

#include "osprey/core/source_guard.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {

namespace {

/// What the workspace's own warnings begin with.
constexpr std::string_view WORKSPACE_LABEL = "workspace";

}  // namespace

GameWorkspace workspace_paths(const std::filesystem::path& cache_dir, std::string_view serial) {
  const std::filesystem::path root = cache_dir / platform::path_from_utf8(serial);
  return {root, root / "disc", root / "ghidra", root / "map", root / "recomp", root / "stage", root / "build"};
}

// The first failure ends the loop, and folders made before it stay on disk.
Result<GameWorkspace> create_workspace(const std::filesystem::path& cache_dir) {
  GameWorkspace workspace = workspace_paths(cache_dir, iso::SUPPORTED_GAMES.front().serial);
  const platform::OwnedFolder owner = workspace_owner(workspace.root, WORKSPACE_LABEL);
  for (const std::filesystem::path* folder : {&workspace.root, &workspace.disc, &workspace.ghidra, &workspace.map,
                                              &workspace.recomp, &workspace.stage, &workspace.build}) {
    // The check comes before the creation, so a folder inside the source tree is refused before it
    // is made.
    if (auto guarded = ensure_outside_source_tree(*folder); !guarded) return fail(guarded.error().to_error());
    if (auto made = owner.make_folders(*folder); !made) {
      return fail(made.error().to_error().context(fmt::format("creating {}", platform::path_to_utf8(*folder))));
    }
  }
  return workspace;
}

platform::OwnedFolder workspace_owner(const std::filesystem::path& root, std::string_view label) {
  return platform::OwnedFolder(root, fmt::format("osprey_pipeline::{}", label), std::string(label));
}

platform::OwnedFolder step_owner(const std::filesystem::path& step_folder, std::string_view step) {
  // A trailing separator leaves the folder's name empty: its parent is then one up.
  const std::filesystem::path folder = step_folder.has_filename() ? step_folder : step_folder.parent_path();
  // Both "S/disc" and "S/disc/" give "S" as the owned folder.
  return workspace_owner(folder.parent_path(), step);
}

}  // namespace osprey::pipeline
