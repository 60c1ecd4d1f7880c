/*
 * Builds a wrapper that finds its program through `$0`, so any working folder will do; `exec`
 * hands over the exit code and `"$@"` keeps each argument whole.
 */
#include "tool_script.hpp"

namespace osprey::testing {

std::string wrapper_script(std::string_view folder, std::string_view exe) {
  return "#!/bin/sh\nexec \"$(dirname \"$0\")/" + std::string(folder) + "/" + std::string(exe) + "\" \"$@\"\n";
}

void make_script_runnable(const std::filesystem::path& script) {
  namespace fs = std::filesystem;
  // Adds to the existing bits; replacing them would take away the read permission `sh` needs.
  fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
}

}  // namespace osprey::testing
