#pragma once

// The wrapper script of a batch stand-in, in the form the system runs: a
// batch file on Windows, a shell script on POSIX (tool_script_<platform>.cpp).

#include <filesystem>
#include <string>
#include <string_view>

namespace osprey::testing {

/// A script that runs <its folder>/<folder>/<exe> with all its arguments and
/// ends with that program's exit code.
std::string wrapper_script(std::string_view folder, std::string_view exe);
/// Lets the system run the script (the executable bits on POSIX).
void make_script_runnable(const std::filesystem::path& script);

}  // namespace osprey::testing
