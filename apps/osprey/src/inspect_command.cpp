// The `inspect` subcommand: the disc report as aligned text or as JSON.

#include "commands.hpp"
#include "disc_report.hpp"
#include "osprey/core/env_paths.hpp"
#include "osprey/iso/disc.hpp"
#include "stdout.hpp"

namespace osprey::cli {

Result<ExitCode> inspect_command(const CommandArgs& args) {
  auto iso = resolve_iso(args.iso);
  if (!iso) return std::unexpected(std::move(iso.error()));
  auto disc = iso::inspect_disc(*iso, args.games);
  if (!disc) return std::unexpected(std::move(disc.error()));

  write_stdout(args.json ? disc_report_json(*disc) : disc_report_text(*iso, *disc));
  // A disc that cannot be recompiled is reported, not failed.
  if (!disc->game || !disc->problems.empty()) return ExitCode::NotUsable;
  return ExitCode::Success;
}

}  // namespace osprey::cli
