/*
 * Builds the child's command from the launcher's current environment, then puts the configured
 * folders and graphics settings over it.
 */
#include "cli/cli_command.hpp"

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
using osprey::platform::path_to_utf8;

osprey::platform::Command cli_command(const fs::path& program, const Config& config, const Dirs& dirs) {
  osprey::platform::Command command;
  command.program = program;
  auto env = osprey::platform::Environment::current();
  env.set("OSPREY_DATA_DIR", path_to_utf8(effective_data_dir(config, dirs)));
  env.set("OSPREY_CACHE_DIR", path_to_utf8(effective_cache_dir(config, dirs)));
  env.set("NO_COLOR", "1");
  // An inherited value is dropped; a run that needs a disc path gets it among its arguments.
  env.remove("OSPREY_ISO");
  for (auto& [name, value] : graphics_env(config.graphics)) env.set(name, value);
  command.env = std::move(env);
  return command;
}

}  // namespace osprey::launcher
