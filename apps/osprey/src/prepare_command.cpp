// The `prepare` subcommand.

#include "commands.hpp"

namespace osprey::cli {

Result<ExitCode> prepare_game(const CommandArgs& /*args*/) { return fail("`prepare` is not built yet"); }

}  // namespace osprey::cli
