/*
 * Connects the argument parser to the subcommand handlers and turns what comes back into one exit
 * code. Errors travel up as values and are reported in osprey_main, while an exception that gets
 * there ends as an internal failure.
 */
#include "app.hpp"

#include <exception>

#include "logging.hpp"
#include "out_of_memory.hpp"
#include "osprey/core/log.hpp"
#include "stdout.hpp"

namespace osprey::cli {

Result<ExitCode> cli_main(std::span<const std::string> args, std::span<const iso::KnownGame> games) {
  auto parsed = parse_cli(args);
  if (const auto* exit = std::get_if<CliExit>(&parsed)) {
    write_stdout(exit->out);
    write_stderr(exit->err);
    return exit->code;
  }
  auto& command = std::get<CliCommand>(parsed);
  // Must happen before the handler runs, since the parser knows nothing of the games.
  command.args.games = games;
  return command.subcommand->run(command.args);
}

int osprey_main(std::vector<std::string> args, std::span<const iso::KnownGame> games) {
  // Comes first so that allocations in the logging setup are covered too.
  install_out_of_memory_handler();
  try {
    init_logging();
    log::write(log::Level::Info, "osprey", "osprey build", {log::field("build", BUILD_ID)});
    const Result<ExitCode> code = cli_main(args, games);
    if (!code) {
      write_stderr(format_report(code.error()));
      return to_int(ExitCode::Failure);
    }
    return to_int(*code);
  } catch (const std::exception& error) {
    // Nothing is meant to throw this far: a library broke its contract.
    internal_failure(error.what());
  }
}

}  // namespace osprey::cli
