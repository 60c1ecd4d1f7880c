#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "osprey/core/error.hpp"
#include "osprey/core/progress_line.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/pipeline/toolchain.hpp"
#include "osprey/platform/process.hpp"

namespace osprey::pipeline {

/// The step id of the Ghidra stage.
inline constexpr std::string_view GHIDRA_STEP = STEP_GHIDRA;
/// What Ghidra's export script writes into the workspace `ghidra` folder.
inline constexpr std::string_view GHIDRA_FUNCTIONS_CSV = "ghidra-functions.csv";
/// The most that is read of a file Ghidra's export script wrote (its
/// function list or its configuration): a game's list is well under 1 MiB.
inline constexpr std::uint64_t GHIDRA_OUTPUT_LIMIT = std::uint64_t{64} << 20;
/// The export script, in PS2Recomp's Ghidra tools folder.
inline constexpr std::string_view EXPORT_SCRIPT = "ExportPS2Functions.java";

/// A bounded wait for the analyser's exit: its exit code, or none while it
/// still runs after the given time.
using ExitWait = std::function<platform::OsResult<std::optional<int>>(std::chrono::milliseconds)>;

/// The time source of the wait loop and its wait for the exit, so that
/// tests can run minutes of a tool's life at once.
struct WaitClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  /// Waits for the exit up to the interval with the given wait.
  std::function<platform::OsResult<std::optional<int>>(const ExitWait& exited, std::chrono::milliseconds interval)> wait;

  /// The steady clock, and the exit waited for up to the whole interval.
  static WaitClock system();
};

/// The headless analyser's command for one import into out/project.
platform::Command ghidra_command(const std::filesystem::path& ghidra_dir, const std::filesystem::path& elf,
                                 const std::filesystem::path& script_dir, const std::filesystem::path& out);

/// The stamp text of the Ghidra stage.
std::string ghidra_stamp_text(std::string_view elf_sha1, const std::filesystem::path& ghidra_dir,
                              std::string_view script_sha1);

/// Waits for the exit a second at a time until `exited` gives an exit code,
/// printing a progress line whenever the whole seconds since the start are a
/// multiple of 30 while it runs. A failed wait is returned as it is.
platform::OsResult<int> wait_for_exit(const ExitWait& exited, const WaitClock& clock);

/// The Ghidra stage: has the headless analyser import the boot executable
/// and run the export script, which writes ghidra-functions.csv and
/// ghidra-config.toml into `out`; skips itself when the executable, the
/// Ghidra install and the script are those of the last export and its list
/// is there. `clock` paces the wait for the analyser.
Status run_ghidra(const Toolchain& toolchain, const std::filesystem::path& elf, std::string_view elf_sha1,
                  const std::filesystem::path& out, const WaitClock& clock = WaitClock::system());

}  // namespace osprey::pipeline
