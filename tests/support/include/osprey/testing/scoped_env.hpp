#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace osprey::testing {

/// Sets (or, with no value, removes) an environment variable of this process
/// for its lifetime, so that children started with the inherited environment
/// see it; the old value comes back at the end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

/// Sets or removes a variable of this process (UTF-8 name and value).
void set_process_env(std::string_view name, const std::optional<std::string>& value);

}  // namespace osprey::testing
