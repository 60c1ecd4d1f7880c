#include "osprey/pipeline/ghidra.hpp"

#include <chrono>
#include <cstddef>
#include <vector>

#include <fmt/format.h>

#include "osprey/core/absolute_path.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/pipeline/exit_status.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/runtime_bindings.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/owned_folder.hpp"

namespace osprey::pipeline {
namespace {

constexpr std::chrono::seconds POLL_INTERVAL{1};
constexpr std::string_view GHIDRA_LOG = "ghidra.log";
constexpr std::string_view GHIDRA_SCRIPT_LOG = "ghidra-script.log";
constexpr std::int64_t PROGRESS_EVERY_SECONDS = 30;
/// How many lines of each stream the failure message quotes.
constexpr std::size_t OUTPUT_TAIL_LINES = 40;

/// A path argument: absolute, since Ghidra's scripts may change folders.
std::string arg(const std::filesystem::path& path) { return platform::path_to_utf8(absolute_path(path)); }

}  // namespace

WaitClock WaitClock::system() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](const ExitWait& exited, std::chrono::milliseconds interval) { return exited(interval); }};
}

platform::Command ghidra_command(const std::filesystem::path& ghidra_dir, const std::filesystem::path& elf,
                                 const std::filesystem::path& script_dir, const std::filesystem::path& out) {
  platform::Command command;
  command.program = absolute_path(ghidra_dir) / "support" / "analyzeHeadless.bat";
  command.args = {
      arg(out / "project"),
      "osprey",
      "-import",
      arg(elf),
      "-overwrite",
      "-processor",
      "r5900:LE:32:default",
      "-analysisTimeoutPerFile",
      "14400",
      "-scriptPath",
      arg(script_dir),
      "-postScript",
      std::string(EXPORT_SCRIPT),
      arg(out / GHIDRA_CONFIG),
      arg(out / GHIDRA_FUNCTIONS_CSV),
      "-log",
      arg(out / GHIDRA_LOG),
      "-scriptlog",
      arg(out / GHIDRA_SCRIPT_LOG),
  };
  command.out = platform::Stdio::Pipe;
  command.err = platform::Stdio::Pipe;
  return command;
}

std::string ghidra_stamp_text(std::string_view elf_sha1, const std::filesystem::path& ghidra_dir,
                              std::string_view script_sha1) {
  return fmt::format("elf {}\nghidra {}\nscript {}\n", elf_sha1, platform::path_to_utf8(ghidra_dir), script_sha1);
}

platform::OsResult<int> wait_for_exit(const ExitWait& exited, const WaitClock& clock) {
  const auto started = clock.now();
  for (;;) {
    // Ends as soon as the analyser does, not at the next whole second.
    auto code = clock.wait(exited, POLL_INTERVAL);
    if (!code) return std::unexpected(code.error());
    if (*code) return **code;
    const auto elapsed = clock.now() - started;
    const std::int64_t seconds =
        elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Zero seconds (a clock that went back) is no half minute of analysis.
    if (seconds > 0 && seconds % PROGRESS_EVERY_SECONDS == 0) {
      print_progress(GHIDRA_STEP, 0, 1, fmt::format("Ghidra is analysing the code, {} min so far", seconds / 60));
    }
  }
}

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

/// Whether a regular file stands at the path itself (not a link to one).
bool is_file(const platform::OwnedFolder& owner, const std::filesystem::path& path) {
  const auto status = owner.status(path);
  return status && *status && (*status)->type == platform::EntryType::File;
}

}  // namespace

Status run_ghidra(const Toolchain& toolchain, const std::filesystem::path& elf, std::string_view elf_sha1,
                  const std::filesystem::path& out, const WaitClock& clock) {
  start_step(GHIDRA_STEP);
  const std::filesystem::path script_dir = ghidra_script_dir(toolchain.ps2recomp_sources);
  const std::filesystem::path script = script_dir / EXPORT_SCRIPT;
  const auto script_bytes = read_file_bytes(script);
  if (!script_bytes) {
    return fail(script_bytes.error().to_error().context(fmt::format("reading {}", platform::path_to_utf8(script))));
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(script_bytes->data());
  const std::string stamp = ghidra_stamp_text(elf_sha1, toolchain.ghidra_dir, sha1_hex({data, script_bytes->size()}));

  const platform::OwnedFolder owner = step_owner(out, GHIDRA_STEP);
  const std::filesystem::path list = out / GHIDRA_FUNCTIONS_CSV;
  if (stamp_matches(owner, out, stamp) && is_file(owner, list)) {
    skip_step(GHIDRA_STEP, "Ghidra's function list is up to date");
    return {};
  }
  if (auto cleared = clear_stamp(owner, out); !cleared) return fail(cleared.error().to_error());
  if (auto made = owner.make_folders(out / "project"); !made) return fail(made.error().to_error());
  // An old list can then never pass for a new one.
  (void)owner.remove_file(list);
  // Ghidra writes its files where it is told, through any link standing there.
  for (const std::string_view name : {GHIDRA_CONFIG, GHIDRA_LOG, GHIDRA_SCRIPT_LOG}) {
    if (auto cleared = owner.clear_for_writer(out / name); !cleared) return fail(cleared.error().to_error());
  }

  print_progress(GHIDRA_STEP, 0, 1, "analysing the game's code (this takes several minutes)");
  const platform::Command command = ghidra_command(toolchain.ghidra_dir, elf, script_dir, out);
  const std::string starting = fmt::format("starting {}", platform::path_to_utf8(command.program));
  // A batch file runs through cmd.exe, which starts even when the file is
  // missing and only then fails: look for it first, so that a missing
  // analyser is reported as such on every system.
  if (auto type = platform::file_type(command.program); !type) return fail(type.error().to_error().context(starting));
  // Each stream keeps its last lines for the failure message.
  auto run = ProgramRun::start(command, {.tail_lines = OUTPUT_TAIL_LINES}, {.tail_lines = OUTPUT_TAIL_LINES});
  if (!run) return fail(run.error().to_error().context(starting));

  auto code = wait_for_exit([&](std::chrono::milliseconds limit) { return run->wait_for(limit); }, clock);
  if (!code) return fail(code.error().to_error());
  // A process that Ghidra left behind is left running: it is not osprey's
  // to end, and the step no longer waits for it.
  auto end = run->finish();
  if (!end) return fail(end.error().to_error());

  if (*code == 0 && is_file(owner, list)) {
    if (auto stamped = write_stamp(owner, out, stamp); !stamped) return stamped;
    finish_step(GHIDRA_STEP, "Ghidra's function list exported");
    return {};
  }
  return fail("Ghidra failed ({}). Its log is {}.\nLast output:\n{}\n{}", exit_status_text(*code),
              platform::path_to_utf8(out / GHIDRA_LOG), joined(end->out.tail.lines), joined(end->err.tail.lines));
}

}  // namespace osprey::pipeline
