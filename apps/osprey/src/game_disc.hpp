#pragma once

#include <filesystem>

#include "commands.hpp"
#include "osprey/core/env_paths.hpp"
#include "osprey/core/error.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/pipeline/workspace.hpp"

namespace osprey::cli {

/// A disc that `prepare` and `run` can work on, and its game's record.
struct GameDisc {
  std::filesystem::path iso;
  iso::Disc disc;
  const iso::KnownGame* game = nullptr;
};

/// What `prepare` and `run` work on: the environment's folders, the checked
/// disc and the game's workspace.
struct OpenedGame {
  EnvPaths env;
  GameDisc disc;
  pipeline::GameWorkspace workspace;
};

/// The opening `prepare` and `run` share: the environment's folders; the
/// disc image, resolved and inspected, refused when it is not the supported
/// game (the problem texts joined by newlines, or "unsupported disc" when
/// the boot executable's digest is not the expected one); then the game's
/// workspace, created when missing.
Result<OpenedGame> open_game(const CommandArgs& args);

}  // namespace osprey::cli
