// The `doctor` subcommand.

#include "commands.hpp"

namespace osprey::cli {

Status doctor_command(const std::optional<std::filesystem::path>& /*iso*/, bool /*json*/,
                      std::span<const iso::KnownGame> /*games*/) {
  return fail("`doctor` is not built yet");
}

}  // namespace osprey::cli
