#include "cli/locate_cli.hpp"

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "platform/desktop.hpp"

namespace osprey::launcher {
namespace fs = std::filesystem;
using osprey::platform::path_to_utf8;

namespace {

bool is_file_path(const fs::path& path) {
  auto type = osprey::platform::file_type(path);
  return type && *type == osprey::platform::FileType::File;
}

// The console program of the source tree's own build (the build places a
// copy beside the launcher, which is found before this).
Result<fs::path> from_source_tree(const fs::path& root) {
  const fs::path program = root / "build" / platform::build_preset() / "apps" / "osprey" / platform::cli_file_name();
  if (osprey::platform::file_type(program)) return program;
  return fail("{} is not built yet. Build it with `cmake --build --preset {}` in {}.", platform::cli_file_name(),
              platform::build_preset(), path_to_utf8(root));
}

}  // namespace

Result<fs::path> locate_cli(const std::optional<fs::path>& launcher_dir) {
  if (auto value = osprey::platform::get_env_path("OSPREY_EXE"); value && !value->empty()) {
    if (is_file_path(*value)) return *value;
    return fail("OSPREY_EXE points at {}, which does not exist", path_to_utf8(*value));
  }
  if (!launcher_dir) return fail("The launcher's folder is unknown");
  const fs::path beside = *launcher_dir / platform::cli_file_name();
  if (is_file_path(beside)) return beside;
  for (fs::path folder = *launcher_dir;; folder = folder.parent_path()) {
    if (is_file_path(folder / ".osprey-root")) return from_source_tree(folder);
    if (folder.parent_path() == folder || folder.parent_path().empty()) break;
  }
  return fail("{} is missing from {}. Reinstall OSPREY PROJECT.", platform::cli_file_name(),
              path_to_utf8(*launcher_dir));
}

}  // namespace osprey::launcher
