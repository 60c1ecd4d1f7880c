// The `doctor` subcommand: the PC checks as aligned text or as JSON.

#include <algorithm>

#include "commands.hpp"
#include "doctor.hpp"
#include "osprey/core/env_paths.hpp"
#include "stdout.hpp"

namespace osprey::cli {

Result<ExitCode> doctor_command(const CommandArgs& args) {
  // The only failure of the command itself; every other one is a check's detail.
  auto paths = env_paths();
  if (!paths) return std::unexpected(std::move(paths.error()));
  const std::optional<std::filesystem::path> iso = args.iso ? args.iso : paths->iso;

  const std::vector<Check> checks = doctor_checks(iso, paths->cache_dir, args.games);
  write_stdout(args.json ? checks_json(checks) : checks_text(checks));
  const bool failed = std::ranges::any_of(checks, [](const Check& c) { return c.state == CheckState::Error; });
  return failed ? ExitCode::NotUsable : ExitCode::Success;
}

}  // namespace osprey::cli
