#pragma once

// Environment variables of the test process itself, for code that reads
// them (or hands them to its children) with no way to pass them in.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace osprey::testing {

/// Sets (or, for none, removes) variables for its lifetime and puts the
/// earlier values back at the end.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::vector<std::pair<std::string, std::optional<std::string>>>& vars);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// Sets or removes one variable of this process.
void set_process_env(const std::string& name, const std::optional<std::string>& value);

}  // namespace osprey::testing
