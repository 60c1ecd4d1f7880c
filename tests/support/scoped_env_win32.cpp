#include <windows.h>

#include <cstdlib>
#include <string>

#include "osprey/testing/scoped_env.hpp"

namespace osprey::testing {
namespace {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace

// The process's environment block is what CreateProcessW hands on; the C
// runtime's copy is kept in step for getenv.
void set_process_env(std::string_view name, const std::optional<std::string>& value) {
  const std::wstring key = wide(name);
  if (value) {
    const std::wstring text = wide(*value);
    SetEnvironmentVariableW(key.c_str(), text.c_str());
    _wputenv_s(key.c_str(), text.c_str());
  } else {
    SetEnvironmentVariableW(key.c_str(), nullptr);
    _wputenv_s(key.c_str(), L"");
  }
}

}  // namespace osprey::testing
