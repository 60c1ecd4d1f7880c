/*
 * Opens what a game command works on in a fixed order: folders, disc, workspace. The first error
 * is handed back at once, and the workspace comes last so that a refused disc does not get one
 * created.
 */
#include "game_disc.hpp"

#include <algorithm>
#include <string>

#include "osprey/core/ascii.hpp"
#include "osprey/core/env_paths.hpp"

namespace osprey::cli {
namespace {

Result<GameDisc> open_game_disc(const std::optional<std::filesystem::path>& iso_arg,
                                std::span<const iso::KnownGame> games) {
  auto iso = resolve_iso(iso_arg);
  if (!iso) return fail(std::move(iso.error()));
  auto disc = iso::inspect_disc(*iso, games);
  if (!disc) return fail(std::move(disc.error()));

  if (!disc->game || !disc->problems.empty()) {
    std::string text;
    for (const auto& problem : disc->problems) {
      if (!text.empty()) text += '\n';
      text += problem;
    }
    return fail(Error(text.empty() ? std::string("unsupported disc") : text));
  }
  const auto record = std::ranges::find_if(games, [&](const iso::KnownGame& game) {
    return game.serial == disc->game->serial;
  });
  // The serial picks the record, then the boot executable must be the expected one. The length
  // test keeps two empty digests from passing as equal.
  if (record == games.end() || disc->elf_sha1.size() != 40 || !ascii_iequal(disc->elf_sha1, record->elf_sha1)) {
    return fail("unsupported disc");
  }
  // The game pointer refers into the caller's table, not to a copy, so the table must outlive the
  // result.
  return GameDisc{std::move(*iso), std::move(*disc), &*record};
}

}  // namespace

Result<OpenedGame> open_game(const CommandArgs& args) {
  auto env = env_paths();
  if (!env) return fail(std::move(env.error()));
  auto disc = open_game_disc(args.iso, args.games);
  if (!disc) return fail(std::move(disc.error()));
  auto workspace = pipeline::create_workspace(env->cache_dir);
  if (!workspace) return fail(std::move(workspace.error()));
  return OpenedGame{std::move(*env), std::move(*disc), std::move(*workspace)};
}

}  // namespace osprey::cli
