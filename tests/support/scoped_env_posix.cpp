/*
 * Sets or removes a variable of this process; an empty string sets it, and only nullopt removes
 * it.
 */
#include <cstdlib>
#include <string>

#include "osprey/testing/scoped_env.hpp"

namespace osprey::testing {

void set_process_env(std::string_view name, const std::optional<std::string>& value) {
  const std::string key(name);
  if (value) {
    ::setenv(key.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(key.c_str());
  }
}

}  // namespace osprey::testing
