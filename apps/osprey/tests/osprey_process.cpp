#include "osprey_process.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <thread>

#include "osprey/platform/process.hpp"

namespace osprey::cli::testing {
namespace {

std::string read_all(std::optional<platform::PipeReader> pipe) {
  std::string text;
  if (!pipe) return text;
  std::array<char, 4096> buffer{};
  while (true) {
    auto n = pipe->read(buffer);
    if (!n || *n == 0) break;
    text.append(buffer.data(), *n);
  }
  return text;
}

}  // namespace

std::filesystem::path osprey_exe() { return OSPREY_EXE; }

platform::Environment clean_env() {
  platform::Environment env = platform::Environment::current();
  std::vector<std::string> names;
  for (const auto& [name, value] : env.entries()) {
    if (name.starts_with("OSPREY_") || name == "LOG_FILTER" || name == "NO_COLOR") names.push_back(name);
  }
  for (const auto& name : names) env.remove(name);
  return env;
}

Outcome run_program(const std::filesystem::path& program, std::vector<std::string> args, platform::Environment env) {
  platform::Command command;
  command.program = program;
  command.args = std::move(args);
  command.env = std::move(env);
  auto child = platform::Child::spawn(command);
  EXPECT_TRUE(child) << (child ? "" : child.error().text);
  if (!child) return {};
  std::string err;
  std::thread err_reader([&err, pipe = child->take_stderr()]() mutable { err = read_all(std::move(pipe)); });
  Outcome outcome;
  outcome.out = read_all(child->take_stdout());
  err_reader.join();
  outcome.err = std::move(err);
  outcome.code = child->wait().value_or(-1);
  return outcome;
}

Outcome run_osprey(std::vector<std::string> args, const std::vector<std::pair<std::string, std::string>>& vars) {
  platform::Environment env = clean_env();
  for (const auto& [name, value] : vars) env.set(name, value);
  return run_program(osprey_exe(), std::move(args), std::move(env));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace osprey::cli::testing
