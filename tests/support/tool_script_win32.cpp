#include "tool_script.hpp"

namespace osprey::testing {

// %* hands the arguments on as cmd.exe received them, so the stand-in sees
// what the real tool's own command line would hold.
std::string wrapper_script(std::string_view folder, std::string_view exe) {
  return "@echo off\r\n\"%~dp0" + std::string(folder) + "\\" + std::string(exe) + "\" %*\r\nexit /b %ERRORLEVEL%\r\n";
}

void make_script_runnable(const std::filesystem::path&) {}

}  // namespace osprey::testing
