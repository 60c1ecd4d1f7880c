#include "osprey/pipeline/visual_studio.hpp"

#include <string>

#include <fmt/format.h>

#include "osprey/pipeline/program_run.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/process.hpp"
#include "toolchain_detail.hpp"

namespace osprey::pipeline {

namespace fs = std::filesystem;

namespace detail {
namespace {

constexpr std::string_view VS_INSTALL_HINT = "Install Visual Studio 2022 Build Tools with the \"Desktop development with C++\" workload.";

/// The newest installation with the x86/x64 C++ tools, its folder only.
const std::vector<std::string> VSWHERE_QUERY = {
    "-latest",   "-products", "*", "-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
    "-property", "installationPath", "-utf8"};

/// Runs the tool to its end and gives the first line of its standard
/// output and a line feed (nothing after it is ever used); both streams are
/// drained to their ends, standard error dropped, so neither pipe can fill up
/// and stall the tool.
platform::OsResult<std::string> run_for_first_line(const platform::Command& command) {
  std::string first;
  bool seen = false;
  auto run = ProgramRun::start(command, {.on_line = [&](std::string_view line) {
                                 if (seen) return;
                                 first.assign(line).push_back('\n');
                                 seen = true;
                               }});
  if (!run) return std::unexpected(run.error());
  auto end = run->finish();
  if (!end) return std::unexpected(end.error());
  return first;
}

}  // namespace

std::string vswhere_first_line(std::string_view output) {
  std::string_view line = output.substr(0, output.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  constexpr std::string_view white_space = " \t\r\n\v\f";
  const auto first = line.find_first_not_of(white_space);
  if (first == std::string_view::npos) return {};
  return std::string(line.substr(first, line.find_last_not_of(white_space) - first + 1));
}

Result<fs::path> find_vswhere(const ToolEnv& env) {
  // Present but empty still counts: the tool is then looked for relative to
  // the current folder.
  const std::optional<fs::path> base = env.present("ProgramFiles(x86)") ? env.present("ProgramFiles(x86)")
                                                                          : env.fixed.program_files_x86;
  if (base) {
    const fs::path candidate = *base / "Microsoft Visual Studio" / "Installer" / "vswhere.exe";
    if (is_file(candidate)) return candidate;
  }
  return fail("Visual Studio's installer (vswhere.exe) was not found. {}", VS_INSTALL_HINT);
}

Result<fs::path> find_visual_studio(const ToolEnv& env) {
  auto vswhere = find_vswhere(env);
  if (!vswhere) return fail(std::move(vswhere.error()));
  platform::Command command;
  command.program = *vswhere;
  command.args = VSWHERE_QUERY;
  // The exit code says nothing the output does not: a path on the first line counts.
  auto output = run_for_first_line(command);
  if (!output) {
    return fail(output.error().to_error().context(fmt::format("running {}", platform::path_to_utf8(*vswhere))));
  }
  const std::string installation = vswhere_first_line(*output);
  if (installation.empty()) return fail("Visual Studio's C++ tools were not found. {}", VS_INSTALL_HINT);
  return platform::path_from_utf8(installation);
}

}  // namespace detail

Result<fs::path> find_vswhere() { return detail::find_vswhere(detail::ToolEnv::current()); }
Result<fs::path> find_visual_studio() { return detail::find_visual_studio(detail::ToolEnv::current()); }

}  // namespace osprey::pipeline
