#include "app.hpp"

#include <exception>

#include "logging.hpp"
#include "osprey/core/log.hpp"
#include "stdout.hpp"

namespace osprey::cli {
namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};

}  // namespace

Status dispatch(const CliCommand& command, std::span<const iso::KnownGame> games) {
  return std::visit(Overloaded{
                        [](const ConfigArgs&) { return config_command(); },
                        [&](const InspectArgs& a) { return inspect_command(a.iso, a.json, games); },
                        [](const PrepareArgs& a) { return prepare_game(a.iso, a.until); },
                        [&](const DoctorArgs& a) { return doctor_command(a.iso, a.json, games); },
                        [](const RunArgs& a) { return run_game(a.iso); },
                    },
                    command);
}

Status cli_main(std::span<const std::string> args, std::span<const iso::KnownGame> games) {
  auto parsed = parse_cli(args);
  if (const auto* exit = std::get_if<CliExit>(&parsed)) {
    write_stdout(exit->out);
    write_stderr(exit->err);
    exit_process(exit->code);
  }
  return dispatch(std::get<CliCommand>(parsed), games);
}

int osprey_main(std::vector<std::string> args, std::span<const iso::KnownGame> games) {
  try {
    init_logging();
    log::write(log::Level::Info, "osprey", "osprey build", {log::field("build", BUILD_ID)});
    const Status status = cli_main(args, games);
    if (!status) {
      write_stderr(format_report(status.error()));
      return 1;
    }
    return 0;
  } catch (const std::exception& error) {
    // Nothing is meant to throw this far: a library broke its contract.
    internal_failure(error.what());
  }
}

}  // namespace osprey::cli
