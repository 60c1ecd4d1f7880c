#include <cstdlib>

#include "osprey/testing/scoped_env.hpp"

namespace osprey::testing {

void set_process_env(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace osprey::testing
