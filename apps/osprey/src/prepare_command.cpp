// The `prepare` subcommand: checks the disc, locks the game's workspace and
// runs the steps in order up to the one `--until` names.

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "commands.hpp"
#include "game_disc.hpp"
#include "osprey/core/log.hpp"
#include "osprey/core/source_guard.hpp"
#include "osprey/funcs/map_stage.hpp"
#include "osprey/pipeline/extract.hpp"
#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/ghidra.hpp"
#include "osprey/pipeline/log_targets.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/pipeline/runtime_bindings.hpp"
#include "osprey/pipeline/staging.hpp"
#include "osprey/pipeline/toolchain.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/pipeline/workspace_lock.hpp"
#include "osprey/platform/env.hpp"
#include "stdout.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;

/// The steps after the lock; returns what the "prepared" line names.
Result<fs::path> run_steps(GameDisc& game, const EnvPaths& env, const pipeline::GameWorkspace& workspace,
                           PrepareStep until) {
  // Each step hands its result on through the workspace folders, and an error returns at once,
  // before a later step starts. `until` is compared after a step's own work: `map` still extracts,
  // runs Ghidra and builds the map, then returns the workspace root, while a full run returns what
  // build_game gives.
  if (auto extracted = pipeline::extract_disc(game.disc, game.iso, workspace.disc); !extracted) {
    return fail(std::move(extracted.error()));
  }
  // Ghidra and the recompiler are both given this file, so neither starts before the check has
  // passed.
  auto elf = pipeline::verify_extracted_elf(workspace.disc, game.disc.elf_path, game.disc.elf_sha1);
  if (!elf) return fail(std::move(elf.error()));
  if (until == PrepareStep::Extract) return workspace.root;

  // Looked up after the first stop, so `--until extract` also works on a PC without the tools.
  auto toolchain = pipeline::discover_toolchain();
  if (!toolchain) return fail(std::move(toolchain.error()));
  if (auto ghidra = pipeline::run_ghidra(*toolchain, *elf, game.disc.elf_sha1, workspace.ghidra); !ghidra) {
    return fail(std::move(ghidra.error()));
  }
  if (until == PrepareStep::Ghidra) return workspace.root;

  auto rows = funcs::build_function_map(game.disc.boot_elf, workspace.ghidra / "ghidra-functions.csv", workspace.map,
                                        game.game->layout);
  if (!rows) return fail(std::move(rows.error()));
  if (until == PrepareStep::Map) return workspace.root;

  auto stubs = pipeline::read_stubs(workspace.ghidra);
  if (!stubs) return fail(std::move(stubs.error()));
  const fs::path functions_csv = workspace.map / "functions.csv";
  const auto bindings = game.game->bindings;
  if (auto bound = pipeline::check_runtime_bindings(functions_csv, bindings); !bound) {
    return fail(std::move(bound.error()));
  }
  // Has to come before the input is built, because the list is moved into it there and must not be
  // used afterwards.
  pipeline::append_runtime_bindings(*stubs, bindings);
  const pipeline::RecompileInput input{*elf, game.disc.elf_sha1, functions_csv, std::move(*stubs), *rows};
  if (auto recompiled = pipeline::run_recompiler(*toolchain, input, workspace.recomp); !recompiled) {
    return fail(std::move(recompiled.error()));
  }
  if (until == PrepareStep::Recompile) return workspace.root;

  if (auto staged = pipeline::stage_build_tree(*toolchain, workspace.recomp / "src", workspace.stage); !staged) {
    return fail(std::move(staged.error()));
  }
  // Nothing of the game is in this path, so games prepared with the same cache folder share it.
  const fs::path deps = env.cache_dir / "deps";
  // The guard comes before create_directories, so a refused folder is not created.
  if (auto guard = ensure_outside_source_tree(deps); !guard) return fail(guard.error().to_error());
  std::error_code ec;
  // A folder that already exists is no error; `ec` alone tells of a failure.
  fs::create_directories(deps, ec);
  if (ec) return fail(platform::os_error_of(ec).to_error());
  return pipeline::build_game(*toolchain, workspace, deps);
}

}  // namespace

Result<ExitCode> prepare_game(const CommandArgs& args) {
  auto opened = open_game(args);
  if (!opened) return fail(std::move(opened.error()));
  // Both names refer into `opened`, which therefore has to stay alive and unchanged until the
  // steps are done.
  const pipeline::GameWorkspace& workspace = opened->workspace;
  GameDisc& game = opened->disc;

  // The lambda's scope bounds the lock: it is given up before the result is looked at, so the
  // "prepared" line appears when the workspace is already free.
  Result<fs::path> prepared = [&]() -> Result<fs::path> {
    // Held until the steps end, whichever way they end.
    auto lock = pipeline::WorkspaceLock::acquire(workspace.root);
    if (!lock) return fail(std::move(lock.error()));
    log::info(pipeline::PREPARE_TARGET, "prepare: {} ({}), workspace {}", game.game->title, game.game->region,
              platform::path_to_utf8(workspace.root));
    return run_steps(game, opened->env, workspace, args.until);
  }();
  if (!prepared) return fail(std::move(prepared.error()));
  write_stdout(fmt::format("prepared: {}\n", platform::path_to_utf8(*prepared)));
  return ExitCode::Success;
}

}  // namespace osprey::cli
