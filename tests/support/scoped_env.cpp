#include "osprey/testing/scoped_env.hpp"

#include "osprey/platform/env.hpp"

namespace osprey::testing {

ScopedEnv::ScopedEnv(const std::vector<std::pair<std::string, std::optional<std::string>>>& vars) {
  for (const auto& [name, value] : vars) {
    saved_.emplace_back(name, platform::get_env(name));
    set_process_env(name, value);
  }
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set_process_env(it->first, it->second);
}

}  // namespace osprey::testing
