// The `run` subcommand.

#include "commands.hpp"

namespace osprey::cli {

Status run_game(const std::optional<std::filesystem::path>& /*iso*/) { return fail("`run` is not built yet"); }

}  // namespace osprey::cli
