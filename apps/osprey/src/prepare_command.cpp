// The `prepare` subcommand.

#include "commands.hpp"

namespace osprey::cli {

Status prepare_game(const std::optional<std::filesystem::path>& /*iso*/, PrepareStep /*until*/) {
  return fail("`prepare` is not built yet");
}

}  // namespace osprey::cli
