/*
 * Derives the folders of one game's workspace from a cache folder and the game's serial, and
 * creates them on disk. Computing the paths touches no files, so it can also serve callers that
 * only need the names.
 */
#include "osprey/pipeline/workspace.hpp"

#include <system_error>

#include "osprey/core/source_guard.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {

GameWorkspace workspace_paths(const std::filesystem::path& cache_dir, std::string_view serial) {
  const std::filesystem::path root = cache_dir / platform::path_from_utf8(serial);
  return {root, root / "disc", root / "ghidra", root / "map", root / "recomp", root / "stage", root / "build"};
}

Result<GameWorkspace> create_workspace(const std::filesystem::path& cache_dir) {
  // Takes the first supported game, so that list must not be empty.
  GameWorkspace workspace = workspace_paths(cache_dir, iso::SUPPORTED_GAMES.front().serial);
  for (const std::filesystem::path* folder : {&workspace.root, &workspace.disc, &workspace.ghidra, &workspace.map,
                                              &workspace.recomp, &workspace.stage, &workspace.build}) {
    // The guard runs before the folder is created, so a refused one is not made. Folders handled
    // in earlier rounds stay.
    if (auto guarded = ensure_outside_source_tree(*folder); !guarded) return fail(guarded.error().to_error());
    std::error_code ec;
    std::filesystem::create_directories(*folder, ec);
    // A folder that already exists is no error, so this can run again on an existing workspace.
    if (ec) {
      return fail(Error(ec.message()).context(fmt::format("creating {}", platform::path_to_utf8(*folder))));
    }
  }
  return workspace;
}

}  // namespace osprey::pipeline
