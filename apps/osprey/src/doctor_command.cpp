// The `doctor` subcommand.

#include "commands.hpp"

namespace osprey::cli {

Result<ExitCode> doctor_command(const CommandArgs& /*args*/) { return fail("`doctor` is not built yet"); }

}  // namespace osprey::cli
