#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "osprey/core/error.hpp"
#include "osprey/pipeline/output_readers.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/platform/write_file.hpp"

namespace osprey::pipeline {

struct Toolchain;

/// The Visual Studio C++ build environment: variable name to value, ordered
/// by name (byte order, case-sensitive).
using VsEnvironment = std::map<std::string, std::string>;

/// The outside programs and folders the game build uses.
struct GameBuildTools {
  std::filesystem::path vs_install;    ///< the Visual Studio installation folder
  std::filesystem::path vswhere;       ///< vswhere.exe, whose folder goes first on PATH
  std::filesystem::path runtime_host;  ///< the runtime host's CMake project
};

/// The pairs of `set` output: one NAME=value per line, a later name replacing
/// an earlier one; lines without a name or an equals sign are skipped.
VsEnvironment parse_set_output(std::string_view text);

/// Whether the environment names VCToolsInstallDir, in any ASCII case.
bool sets_up_cpp_tools(const VsEnvironment& env);

/// A command for `program` whose environment is this process's own with
/// every variable of `env` set on top (names merged as the system compares them).
platform::Command command_with_env(const std::filesystem::path& program, const VsEnvironment& env);

/// The path's text with every backslash turned into a forward slash.
std::string forward_slashes(const std::filesystem::path& path);

/// Parallel compile jobs: the processors (4 when unknown), capped at one job
/// per 2.5 GiB of memory when the memory is known, at least 1.
std::uint64_t job_count(std::optional<unsigned> processors, std::optional<std::uint64_t> memory);

/// The handler of CMake's standard output: each line goes into the log with
/// a line feed; with `ninja_progress`, each Ninja status line also prints the
/// progress line "compiling a of b". A line that cannot be written to the
/// log is dropped.
LineHandler build_output_handler(std::shared_ptr<SharedLog> log, bool ninja_progress);

/// The numbers a and b of a Ninja status line "[a/b] ...", if it is one.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ninja_status(std::string_view line);

/// The build step with the tools that `find_tools` gives (its failure is
/// returned unchanged): loads the Visual Studio environment, configures the
/// build folder when build.ninja is missing, builds ps2EntryRunner and
/// returns the path of osprey-game.exe.
Result<std::filesystem::path> build_game_with(const std::function<Result<GameBuildTools>()>& find_tools,
                                              const GameWorkspace& workspace, const std::filesystem::path& deps_dir);

/// The build step: finds Visual Studio and vswhere.exe, then build_game_with
/// the toolchain's runtime host. `deps_dir` is the shared download folder.
Result<std::filesystem::path> build_game(const Toolchain& toolchain, const GameWorkspace& workspace,
                                         const std::filesystem::path& deps_dir);

}  // namespace osprey::pipeline
