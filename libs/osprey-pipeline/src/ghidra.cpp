#include "osprey/pipeline/ghidra.hpp"

#include <thread>

#include <fmt/format.h>

#include "osprey/pipeline/progress.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {
namespace {

constexpr std::chrono::seconds POLL_INTERVAL{1};
constexpr std::int64_t PROGRESS_EVERY_SECONDS = 30;

std::string arg(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

}  // namespace

WaitClock WaitClock::system() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }};
}

platform::Command ghidra_command(const std::filesystem::path& ghidra_dir, const std::filesystem::path& elf,
                                 const std::filesystem::path& script_dir, const std::filesystem::path& out) {
  platform::Command command;
  command.program = ghidra_dir / "support" / "analyzeHeadless.bat";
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
      arg(out / "ghidra-config.toml"),
      arg(out / GHIDRA_FUNCTIONS_CSV),
      "-log",
      arg(out / "ghidra.log"),
      "-scriptlog",
      arg(out / "ghidra-script.log"),
  };
  command.out = platform::Stdio::Pipe;
  command.err = platform::Stdio::Pipe;
  return command;
}

std::string ghidra_stamp_text(std::string_view elf_sha1, const std::filesystem::path& ghidra_dir,
                              std::string_view script_sha1) {
  return fmt::format("elf {}\nghidra {}\nscript {}\n", elf_sha1, platform::path_to_utf8(ghidra_dir), script_sha1);
}

platform::OsResult<int> wait_for_exit(const std::function<platform::OsResult<std::optional<int>>()>& exited,
                                      const WaitClock& clock) {
  const auto started = clock.now();
  for (;;) {
    auto code = exited();
    if (!code) return std::unexpected(code.error());
    if (*code) return **code;
    clock.sleep(POLL_INTERVAL);
    const auto elapsed = clock.now() - started;
    const std::int64_t seconds =
        elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Zero seconds (a clock that went back) is no half minute of analysis.
    if (seconds > 0 && seconds % PROGRESS_EVERY_SECONDS == 0) {
      print_progress(GHIDRA_STEP, 0, 1, fmt::format("Ghidra is analysing the code, {} min so far", seconds / 60));
    }
  }
}

}  // namespace osprey::pipeline
