#include "osprey/testing/tool_stand_in.hpp"

#include <fstream>
#include <stdexcept>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "tool_script.hpp"

namespace osprey::testing {

namespace fs = std::filesystem;

fs::path tool_stand_in_program() { return fs::path(OSPREY_TOOL_STAND_IN); }

fs::path install_stand_in(const fs::path& path) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  if (auto copied = platform::copy_file(tool_stand_in_program(), path); !copied) {
    throw std::runtime_error("cannot copy the stand-in to " + platform::path_to_utf8(path) + ": " + copied.error().text);
  }
  return path;
}

fs::path install_batch_stand_in(const fs::path& path, std::string_view role) {
  const std::string exe_name = std::string(role) + ".exe";
  install_stand_in(path.parent_path() / ".stand-in" / platform::path_from_utf8(exe_name));
  {
    // The inner block closes the script before it is made runnable, so its buffered text is
    // written before a caller can start it.
    std::ofstream script(path, std::ios::binary | std::ios::trunc);
    script << wrapper_script(".stand-in", exe_name);
    if (!script) throw std::runtime_error("cannot write " + platform::path_to_utf8(path));
  }
  make_script_runnable(path);
  return path;
}

}  // namespace osprey::testing
