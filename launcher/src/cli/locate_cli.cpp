#include "cli/locate_cli.hpp"

#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "platform/desktop.hpp"
#include "settings/config.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
using osprey::platform::path_to_utf8;

namespace {

using osprey::platform::is_file;

// The console program of the source tree's own builds, the release and the
// debug one (the build places a copy beside the launcher, which is found
// before these): the newer, the release build on equal times.
Result<fs::path> from_source_tree(const fs::path& root) {
  const std::string release(platform::build_preset());
  std::optional<fs::path> found;
  fs::file_time_type found_time;
  for (const std::string& preset : {release, release + "-debug"}) {
    const fs::path program = root / "build" / preset / "apps" / "osprey" / platform::cli_file_name();
    std::error_code ec;
    const auto time = fs::last_write_time(program, ec);
    if (ec) continue;  // counts only when its information can be read
    if (!found || time > found_time) {
      found = program;
      found_time = time;
    }
  }
  if (found) return *found;
  return fail("{} is not built yet. Build it with `cmake --build --preset {}` in {}.", platform::cli_file_name(),
              release, path_to_utf8(root));
}

}  // namespace

Result<fs::path> locate_cli(const std::optional<fs::path>& launcher_dir) {
  if (auto value = osprey::platform::get_env_path("OSPREY_EXE"); value && !value->empty()) {
    if (is_file(*value)) return *value;
    return fail("OSPREY_EXE points at {}, which does not exist", path_to_utf8(*value));
  }
  if (!launcher_dir) return fail("The launcher's folder is unknown");
  const fs::path beside = *launcher_dir / platform::cli_file_name();
  if (is_file(beside)) return beside;
  if (auto root = source_tree_root(*launcher_dir)) return from_source_tree(*root);
  return fail("{} is missing from {}. Reinstall OSPREY PROJECT.", platform::cli_file_name(),
              path_to_utf8(*launcher_dir));
}

}  // namespace osprey::launcher
