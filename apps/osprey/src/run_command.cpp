// The `run` subcommand: starts the built game with its command line and
// frame-limit variables inside a job of its own, copies its output to the
// console and osprey-game.log, and passes its exit code on.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "commands.hpp"
#include "game_command.hpp"
#include "game_disc.hpp"
#include "osprey/core/data_folder.hpp"
#include "osprey/core/log.hpp"
#include "osprey/core/source_guard.hpp"
#include "osprey/pipeline/exit_status.hpp"
#include "osprey/pipeline/log_targets.hpp"
#include "osprey/pipeline/output_readers.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/job.hpp"
#include "osprey/platform/process.hpp"
#include "stdout.hpp"

namespace osprey::cli {

namespace fs = std::filesystem;

namespace {

/// The job that the game and whatever it starts run in, so that they end
/// together with the game's run, also when osprey is killed; none where no
/// job can be had (osprey may run inside the launcher's job already, and
/// some systems have no nested jobs): the game then runs without one.
std::optional<platform::Job> game_job() {
  auto job = platform::Job::create();
  if (!job) {
    log::debug(pipeline::RUN_TARGET, "run: the game runs outside a job: {}", job.error().text);
    return std::nullopt;
  }
  if (auto limited = job->set_kill_on_close(); !limited) {
    log::debug(pipeline::RUN_TARGET, "run: the game runs outside a job: {}", limited.error().text);
    return std::nullopt;
  }
  return std::move(*job);
}

}  // namespace

Result<ExitCode> run_game(const CommandArgs& args) {
  auto opened = open_game(args);
  if (!opened) return fail(std::move(opened.error()));

  const fs::path exe = opened->workspace.build / "osprey-game.exe";
  auto exe_type = platform::file_type(exe);
  if (!exe_type || *exe_type == platform::FileType::Directory) {
    return fail("the game is not built yet: run `osprey prepare` first ({} is missing)", platform::path_to_utf8(exe));
  }
  std::string elf_relative = opened->disc.disc.elf_path;
  std::ranges::replace(elf_relative, '\\', '/');
  const fs::path elf = opened->workspace.disc / platform::path_from_utf8(elf_relative);
  if (!platform::file_type(elf)) {
    return fail("the extracted disc is missing {}: run `osprey prepare` again", platform::path_to_utf8(elf));
  }
  if (auto guard = ensure_outside_source_tree(opened->env.data_dir); !guard) return fail(guard.error().to_error());
  const iso::KnownGame& game = *opened->disc.game;
  const fs::path memcards = memcards_dir(opened->env.data_dir, game.serial);
  const fs::path logs = logs_dir(opened->env.data_dir);
  for (const auto& folder : {memcards, logs}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(platform::os_error_of(ec).to_error());
  }
  const fs::path log_path = logs / "osprey-game.log";
  const GameStart start{exe, elf, opened->disc.iso, memcards, std::string(game.title),
                        frame_limit_env(frame_rate_setting(), game.frame_limit)};
  opened = std::unexpected(Error("closed"));  // the game opens the image itself

  log::info(pipeline::RUN_TARGET, "run: {} (log {})", platform::path_to_utf8(exe), platform::path_to_utf8(log_path));

  // The log exists before the game does, so a log that cannot be created
  // never leaves a game running with nobody reading its output.
  auto game_log = pipeline::SharedLog::create(log_path);
  if (!game_log) {
    return fail(game_log.error().to_error().context(fmt::format("creating {}", platform::path_to_utf8(log_path))));
  }

  platform::Command command = game_command(start);
  std::optional<platform::Job> job = game_job();
  if (job) command.job = &*job;
  auto run = pipeline::ProgramRun::start(command, {.on_line = pipeline::tee_game_output(*game_log)},
                                         {.on_line = pipeline::tee_game_output(*game_log)});
  if (!run) {
    // The game did start: only its pumps could not, which is osprey's own failure.
    if (run.error().readers_failed) internal_failure(run.error().text);
    return fail(run.error().to_error().context(fmt::format("starting {}", platform::path_to_utf8(exe))));
  }
  game_log->reset();  // the pumps hold the log now
  if (job) {
    if (auto assigned = job->assign(run->child()); !assigned) {
      log::debug(pipeline::RUN_TARGET, "run: the game runs outside a job: {}", assigned.error().text);
      job.reset();
    }
  }

  // The pumps get a moment to empty the pipes once the game has ended; a
  // process it left behind then holds osprey no longer, and ends with the job.
  auto end = run->finish();
  if (!end) return fail(end.error().to_error());
  job.reset();
  log::info(pipeline::RUN_TARGET, "run: the game exited ({})", pipeline::exit_status_text(end->exit_code));
  return static_cast<ExitCode>(end->exit_code);
}

}  // namespace osprey::cli
