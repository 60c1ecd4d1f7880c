#include <windows.h>

#include "osprey/platform/env.hpp"
#include "osprey/testing/scoped_env.hpp"

namespace osprey::testing {

void set_process_env(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_name = platform::path_from_utf8(name).native();
  if (value) {
    const std::wstring wide_value = platform::path_from_utf8(*value).native();
    SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
  } else {
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  }
}

}  // namespace osprey::testing
