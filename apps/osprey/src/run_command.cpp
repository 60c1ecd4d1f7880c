// The `run` subcommand.

#include "commands.hpp"

namespace osprey::cli {

Result<ExitCode> run_game(const CommandArgs& /*args*/) { return fail("`run` is not built yet"); }

}  // namespace osprey::cli
