// The `config` subcommand: the folders and disc image the environment gives.

#include <fmt/format.h>

#include "commands.hpp"
#include "osprey/core/env_paths.hpp"
#include "osprey/core/source_guard.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "stdout.hpp"

namespace osprey::cli {
namespace {

// Turns each outcome into text, so an image that is unset or missing does not keep the folders
// from being printed.
std::string iso_text(const std::optional<std::filesystem::path>& iso) {
  if (!iso) return "(not set)";
  const std::string text = platform::path_to_utf8(*iso);
  const auto type = platform::file_type(*iso);
  // Anything but an existing non-folder (missing, a folder, unreadable) is flagged.
  if (type && *type != platform::FileType::Directory) return text;
  return text + "  (does not exist)";
}

}  // namespace

// Fails just when the paths cannot be obtained. A folder that breaks the source tree rule is a
// line in the output and the exit code stays 0, so a script has to read the text to notice it.
Result<ExitCode> config_command(const CommandArgs& /*args*/) {
  auto paths = env_paths();
  if (!paths) return std::unexpected(std::move(paths.error()));

  std::string out;
  fmt::format_to(std::back_inserter(out), "iso         : {}\n", iso_text(paths->iso));
  fmt::format_to(std::back_inserter(out), "cache_dir   : {}\n", platform::path_to_utf8(paths->cache_dir));
  fmt::format_to(std::back_inserter(out), "data_dir    : {}\n", platform::path_to_utf8(paths->data_dir));
  // Each folder is tested on its own, so the output can hold two violation lines; the pointers
  // avoid copying the paths.
  for (const auto* dir : {&paths->cache_dir, &paths->data_dir}) {
    if (auto guard = ensure_outside_source_tree(*dir); !guard) {
      fmt::format_to(std::back_inserter(out), "POLICY VIOLATION: {}\n", guard.error().message());
    }
  }
  write_stdout(out);
  return ExitCode::Success;
}

}  // namespace osprey::cli
