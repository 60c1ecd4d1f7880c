#pragma once

// Stand-ins for the outside tools: copies of one program that plays the tool
// its file name names (tests/support/stand_ins/role.hpp lists the roles'
// knobs and says how to add a role).

#include <filesystem>
#include <string>
#include <string_view>

namespace osprey::testing {

/// The built tool stand-in program itself (it plays no role under its own name).
std::filesystem::path tool_stand_in_program();

/// Copies the stand-in to `path`, creating its parents; the file name without
/// its extension, in lower case, is the role it plays. Returns `path`.
std::filesystem::path install_stand_in(const std::filesystem::path& path);

/// Writes the batch file `path` (on POSIX an executable shell script under the
/// same name) that runs a stand-in copy playing `role` with all its arguments
/// and ends with its exit code. The copy lives in a ".stand-in" folder beside
/// the script. Returns `path`.
std::filesystem::path install_batch_stand_in(const std::filesystem::path& path, std::string_view role);

/// The variable of a stand-in knob: STANDIN_<ROLE>_<KNOB>, the role in upper
/// case with every character but letters and digits as '_'.
inline std::string stand_in_knob(std::string_view role, std::string_view knob) {
  std::string name = "STANDIN_";
  for (char c : role) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name.push_back(!alnum ? '_' : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
  }
  name.push_back('_');
  name.append(knob);
  return name;
}

}  // namespace osprey::testing
