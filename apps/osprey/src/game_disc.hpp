#pragma once

#include <filesystem>
#include <span>

#include "osprey/core/error.hpp"
#include "osprey/iso/disc.hpp"
#include "osprey/iso/game.hpp"

namespace osprey::cli {

/// A disc that `prepare` and `run` can work on, and its game's record.
struct GameDisc {
  std::filesystem::path iso;
  iso::Disc disc;
  const iso::KnownGame* game = nullptr;
};

/// Resolves and inspects the disc image and refuses one that is not the
/// supported game: the problem texts joined by newlines, or "unsupported
/// disc" when the boot executable's digest is not the expected one.
Result<GameDisc> open_game_disc(const std::optional<std::filesystem::path>& iso_arg,
                                std::span<const iso::KnownGame> games);

}  // namespace osprey::cli
