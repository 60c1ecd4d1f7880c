/*
 * Changes one environment variable for an object's lifetime, then restores the value read before
 * the change.
 */
#include "osprey/testing/scoped_env.hpp"

#include "osprey/platform/env.hpp"

namespace osprey::testing {

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(platform::get_env(name_)) {
  set_process_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_process_env(name_, old_); }

}  // namespace osprey::testing
