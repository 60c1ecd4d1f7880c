// The build step: the Visual Studio environment from VsDevCmd.bat, then
// CMake's configure (once) and build runs with their logs and progress.

#include "osprey/pipeline/game_build.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "osprey/core/absolute_path.hpp"
#include "osprey/core/ascii.hpp"
#include "osprey/core/log.hpp"
#include "osprey/pipeline/exit_status.hpp"
#include "osprey/pipeline/log_tail.hpp"
#include "osprey/pipeline/output_readers.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "osprey/pipeline/progress.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/system.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view STEP = STEP_BUILD;
constexpr std::size_t LOG_TAIL_LINES = 40;
constexpr std::uint64_t BYTES_PER_JOB_TIMES_TWO = 5'368'709'120;  // 2 jobs per 5 GiB
constexpr unsigned FALLBACK_PROCESSORS = 4;

using platform::is_file;

// Takes digits with at most one '+' in front. Empty text, a lone "+", a minus sign or a value
// beyond 64 bits gives none.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// A `set` line holds one variable: its name, "=" and a value of at most
/// 32,767 UTF-16 units, each at most three bytes in UTF-8.
constexpr std::size_t SET_LINE_BYTES = 128 * 1024;

// A child process cannot change its parent's environment, so the batch file and `set` run in one
// cmd.exe and the listing is read back. The caller hands the parsed variables to each CMake run.
Result<VsEnvironment> capture_vs_environment(const fs::path& batch, const fs::path& vswhere) {
  platform::Command command;
  command.program = "cmd.exe";
  command.args = {"/d", "/s", "/c"};
  // With /s, cmd strips the outermost pair of quotes and leaves those around the batch path, so a
  // path with spaces holds together. After `&&`, `set` runs only if the batch file succeeded;
  // otherwise the batch file's failure shows in the exit code checked below.
  command.raw_args = fmt::format("\"\"{}\" -arch=amd64 -host_arch=amd64 -no_logo && set\"", platform::path_to_utf8(batch));
  platform::Environment env = platform::Environment::current();
  const std::string path_value = env.get("PATH").value_or("");
  // The folder of vswhere goes in front, so a search along PATH meets it before the inherited
  // folders.
  env.set("PATH", platform::path_to_utf8(vswhere.parent_path()) + ";" + path_value);
  env.set("VSCMD_SKIP_SENDTELEMETRY", "1");
  command.env = std::move(env);
  command.err = platform::Stdio::Null;

  // The listing is kept whole: the step reads all of it. A process that the
  // batch file left behind is left running, and no longer waited for.
  std::string out;
  auto run = ProgramRun::start(command, {.on_line = read_all_lines(out), .cap = {SET_LINE_BYTES}});
  if (!run) return fail(run.error().to_error().context("running VsDevCmd.bat"));
  auto end = run->finish();
  if (!end) return fail(end.error().to_error().context("running VsDevCmd.bat"));
  if (end->exit_code != 0) return fail("VsDevCmd.bat failed ({})", exit_status_text(end->exit_code));

  VsEnvironment vars = parse_set_output(out);
  // An exit code of 0 does not prove that the C++ tools were found, so the listing itself is
  // checked.
  if (!sets_up_cpp_tools(vars)) return fail("VsDevCmd.bat did not set up the C++ tools (no VCToolsInstallDir)");
  return vars;
}

struct BuildJob {
  fs::path cmake;
  std::vector<std::string> args;
  // Borrowed: run_cmake dereferences it unchecked, so it must be set and outlive the run.
  const VsEnvironment* env = nullptr;
  fs::path log;
  // Set for the build run alone; the configure run's output goes to the log without being searched
  // for progress.
  bool ninja_progress = false;
  std::string_view context;
};

/// Runs CMake with both streams copied into the log as their lines come, so
/// that nothing of them is held in memory; gives its exit code.
Result<int> run_cmake(const BuildJob& job, std::shared_ptr<SharedLog> log) {
  platform::Command command = command_with_env(job.cmake, *job.env);
  command.args = job.args;
  // Both handlers share one log, so the lines of both streams end up in one file, but only
  // standard output is searched for Ninja's progress.
  auto run = ProgramRun::start(command, {.on_line = build_output_handler(log, job.ninja_progress)},
                               {.on_line = append_to_log(log)});
  if (!run) return fail(run.error().to_error().context("starting CMake"));
  // A process that the build left behind holding its output (MSVC's
  // mspdbsrv.exe) is left running: a build the user runs beside may use it.
  auto end = run->finish();
  if (!end) return fail(end.error().to_error());
  // A nonzero code is still a result here. run_job_inner turns it into a failure with the log's
  // tail, while an error means that CMake could not be started or waited for.
  return end->exit_code;
}

Status run_job_inner(const BuildJob& job) {
  // The lambda bounds the log's lifetime: lines still held in its buffer must reach the file
  // before log_tail reads it.
  auto code = [&]() -> Result<int> {
    // The log lies in the build folder, below which no link is followed.
    auto file = step_owner(job.log.parent_path(), STEP).create_file(job.log);
    if (!file) return fail(file.error().to_error());
    // Written in large pieces: a build may flood it (5,000,000 lines of warnings).
    return run_cmake(job, std::make_shared<SharedLog>(std::move(*file), LogFlush::WhenFull));
  }();  // the log is closed here, before its tail is read
  if (!code) return fail(std::move(code.error()));
  if (*code != 0) {
    return fail("failed ({}); the log is {}.\nLast lines:\n{}", exit_status_text(*code), platform::path_to_utf8(job.log),
                log_tail(job.log, LOG_TAIL_LINES));
  }
  return {};
}

Status run_job(const BuildJob& job) {
  auto status = run_job_inner(job);
  if (!status) return fail(std::move(status.error()).context(std::string(job.context)));
  return {};
}

}  // namespace

// Later lines win when a name comes twice. Whatever the batch file printed before the listing is
// parsed too, and a line without '=' is dropped.
VsEnvironment parse_set_output(std::string_view text) {
  VsEnvironment env;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Only a '\r' that belongs to a line end is removed; at the end of a text without a final '\n'
    // it stays part of the value.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // The first '=' splits the line, so "A=b=c" sets A to "b=c". A line that starts with '=' has
    // no name and is skipped.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    env.insert_or_assign(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return env;
}

// Variable names on Windows ignore case, hence the comparison. The value is not looked at.
bool sets_up_cpp_tools(const VsEnvironment& env) {
  return std::ranges::any_of(env, [](const auto& pair) { return ascii_iequal(pair.first, "VCToolsInstallDir"); });
}

platform::Command command_with_env(const fs::path& program, const VsEnvironment& env) {
  platform::Environment merged = platform::Environment::current();
  // Captured values replace inherited ones of the same name; variables that the listing lacks keep
  // their inherited values.
  for (const auto& [name, value] : env) merged.set(name, value);
  platform::Command command;
  command.program = program;
  command.env = std::move(merged);
  return command;
}

// CMake treats a backslash in its strings as an escape, so paths passed as -D values are written
// with '/'.
std::string forward_slashes(const fs::path& path) {
  std::string text = platform::path_to_utf8(path);
  std::ranges::replace(text, '\\', '/');
  return text;
}

// The smaller of the processor count and the memory's share, but at least 1. With 16 processors
// and 8 GiB, one whole 5 GiB gives 2 jobs and the remaining 3 GiB give 6 / 5 = 1, so 3 jobs run.
std::uint64_t job_count(std::optional<unsigned> processors, std::optional<std::uint64_t> memory) {
  // An unknown or zero count falls back to 4.
  const std::uint64_t p = processors && *processors > 0 ? *processors : FALLBACK_PROCESSORS;
  if (!memory) return p;
  // Dividing before doubling keeps a huge memory size from overflowing; only the remainder, below
  // 5 GiB, is doubled first.
  const std::uint64_t cap = *memory / BYTES_PER_JOB_TIMES_TWO * 2 + (*memory % BYTES_PER_JOB_TIMES_TWO) * 2 / BYTES_PER_JOB_TIMES_TWO;
  return std::max<std::uint64_t>(std::min(p, cap), 1);
}

// The handler keeps a share of the log, which therefore stays open at least as long as the handler
// lives.
LineHandler build_output_handler(std::shared_ptr<SharedLog> log, bool ninja_progress) {
  return [log = std::move(log), ninja_progress](std::string_view line) {
    (void)log->append_line(line);
    if (!ninja_progress) return;
    if (auto status = ninja_status(line)) {
      print_progress(STEP, status->first, status->second, fmt::format("compiling {} of {}", status->first, status->second));
    }
  };
}

// "[12/345] Building x" gives 12 and 345. A line with no '[' at its start, no ']' or no '/'
// between them gives none, and so does "[1/2/3]", since "2/3" is not a number.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ninja_status(std::string_view line) {
  if (!line.starts_with('[')) return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inside = line.substr(1, close - 1);
  const std::size_t slash = inside.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto a = unsigned_decimal(trim_ascii(inside.substr(0, slash)));
  const auto b = unsigned_decimal(trim_ascii(inside.substr(slash + 1)));
  if (!a || !b) return std::nullopt;
  return std::pair(*a, *b);
}

Result<fs::path> build_game_with(const std::function<Result<GameBuildTools>()>& find_tools,
                                 const GameWorkspace& workspace, const fs::path& deps_dir) {
  start_step(STEP);
  print_progress(STEP, 0, 1, "loading the Visual Studio C++ environment");
  auto found = find_tools();
  if (!found) return fail(std::move(found.error()));
  const GameBuildTools& tools = *found;

  const fs::path batch = tools.vs_install / "Common7" / "Tools" / "VsDevCmd.bat";
  if (!is_file(batch)) return fail("{} is missing", platform::path_to_utf8(batch));
  // Both jobs below point into this result, so it must stay alive until the build run ends.
  auto env = capture_vs_environment(batch, tools.vswhere);
  if (!env) return fail(std::move(env.error()));

  const fs::path cmake_dir = tools.vs_install / "Common7" / "IDE" / "CommonExtensions" / "Microsoft" / "CMake";
  const fs::path vs_cmake = cmake_dir / "CMake" / "bin" / "cmake.exe";
  const fs::path vs_ninja = cmake_dir / "Ninja" / "ninja.exe";
  // Without Visual Studio's own copy the bare name is left for the system to look up.
  const fs::path cmake = is_file(vs_cmake) ? absolute_path(vs_cmake) : fs::path("cmake.exe");
  // CMake reads the folders into its cache and its children run elsewhere.
  const fs::path build_dir = absolute_path(workspace.build);

  // CMake's Ninja generator writes build.ninja once configuring has succeeded, so a failed attempt
  // is repeated on the next run. While the file exists, the options below are not passed again: a
  // changed stage or dependency folder takes effect only after it is removed.
  if (!is_file(workspace.build / "build.ninja")) {
    print_progress(STEP, 0, 1, "configuring (the first time downloads raylib and imgui)");
    BuildJob configure{cmake,
                       {"-S", platform::path_to_utf8(absolute_path(tools.runtime_host)), "-B",
                        platform::path_to_utf8(build_dir), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=OspreyRelease",
                        "-DOSPREY_STAGE=" + forward_slashes(absolute_path(workspace.stage)),
                        "-DFETCHCONTENT_BASE_DIR=" + forward_slashes(absolute_path(deps_dir))},
                       &*env,
                       workspace.build / "configure.log",
                       false,
                       "configuring the game build with CMake"};
    // When this copy is absent, CMake searches for Ninja itself.
    if (is_file(vs_ninja)) configure.args.push_back("-DCMAKE_MAKE_PROGRAM=" + forward_slashes(absolute_path(vs_ninja)));
    if (auto configured = run_job(configure); !configured) return fail(std::move(configured.error()));
  }

  const std::uint64_t jobs = job_count(platform::processor_count(), platform::physical_memory());
  const BuildJob build{cmake,
                       {"--build", platform::path_to_utf8(build_dir), "--target", "ps2EntryRunner", "--parallel",
                        std::to_string(jobs)},
                       &*env,
                       workspace.build / "build.log",
                       true,
                       "building the game with MSVC"};
  if (auto built = run_job(build); !built) return fail(std::move(built.error()));

  const fs::path exe = workspace.build / "osprey-game.exe";
  // The exit code speaks for the target, not for this file name, so the program is looked for
  // before the step counts as finished.
  if (!is_file(exe)) return fail("the build finished but {} is missing", platform::path_to_utf8(exe));
  finish_step(STEP, fmt::format("built {}", platform::path_to_utf8(exe)));
  return exe;
}

}  // namespace osprey::pipeline
