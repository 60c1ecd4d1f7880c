/*
 * Runs the console program as a child process and hands its captured result to the tests.
 * run_osprey first strips the steering variables from the inherited environment and then sets the
 * caller's, so a developer's own settings cannot change a result.
 */
#include "osprey_process.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/process.hpp"

namespace osprey::cli::testing {

std::filesystem::path osprey_exe() { return OSPREY_EXE; }

platform::Environment clean_env() {
  platform::Environment env = platform::Environment::current();
  // Names are gathered first so that nothing is removed while the loop walks the entries.
  std::vector<std::string> names;
  for (const auto& [name, value] : env.entries()) {
    if (name.starts_with("OSPREY_") || name == "LOG_FILTER" || name == "NO_COLOR") names.push_back(name);
  }
  for (const auto& name : names) env.remove(name);
  return env;
}

std::string native_text(const std::filesystem::path& path) {
  return platform::path_to_utf8(std::filesystem::path(path).make_preferred());
}

Outcome run_program(const std::filesystem::path& program, std::vector<std::string> args, platform::Environment env) {
  platform::Command command;
  command.program = program;
  command.args = std::move(args);
  command.env = std::move(env);
  auto result = osprey::testing::run_captured(command);
  // A failed start is recorded without ending the test; the caller then gets a default Outcome.
  EXPECT_TRUE(result) << (result ? "" : result.error().text);
  return result.value_or(Outcome{});
}

Outcome run_osprey(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& vars) {
  platform::Environment env = clean_env();
  for (const auto& [name, value] : vars) env.set(name, value);
  return run_program(osprey_exe(), std::move(args), std::move(env));
}

}  // namespace osprey::cli::testing
