// Whole-process tests of the entry: exit codes, streams and the build event.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <thread>

#include "osprey/platform/process.hpp"
#include "osprey_process.hpp"

namespace osprey::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::lines_of;
using testing::run_osprey;

const std::vector<std::pair<std::string, std::string>> PLAIN = {{"NO_COLOR", "1"}};

// The build event exactly as the launcher's line classifier sees it.
const std::regex BUILD_LINE(
    R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z  INFO osprey: osprey build build="OSPREY-BUILD-ID:dev;")");

TEST(Entry, NoArgumentPrintsHelpOnStderrAndExits2) {
  const auto run = run_osprey({}, PLAIN);
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.out, "");
  const auto lines = lines_of(run.err);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], BUILD_LINE)) << lines[0];
  EXPECT_THAT(run.err, HasSubstr("Usage: osprey [OPTIONS] SUBCOMMAND"));
  EXPECT_THAT(run.err, HasSubstr("Recompile and run your PS2 copy of Manhunt natively on Windows"));
}

TEST(Entry, VersionAndHelpPrintOnStdoutAfterTheBuildEvent) {
  struct Case {
    std::vector<std::string> args;
    std::string out_start;
  };
  const std::vector<Case> cases = {
      {{"--version"}, "osprey 0.1.0\n"},
      {{"-V"}, "osprey 0.1.0\n"},
      {{"--help"}, "OSPREY PROJECT \u2014 Recompile"},
      {{"-h"}, "OSPREY PROJECT \u2014 Recompile"},
      {{"help"}, "OSPREY PROJECT \u2014 Recompile"},
      {{"help", "prepare"}, "Recompile the game from a disc image"},
  };
  for (const auto& c : cases) {
    const auto run = run_osprey(c.args, PLAIN);
    EXPECT_EQ(run.code, 0) << c.args[0];
    EXPECT_THAT(run.out, StartsWith(c.out_start));
    const auto lines = lines_of(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(std::regex_match(lines[0], BUILD_LINE)) << lines[0];
  }
  EXPECT_EQ(run_osprey({"--version"}, PLAIN).out, "osprey 0.1.0\n");
}

TEST(Entry, ArgumentErrorsExit2OnStderr) {
  const std::vector<std::vector<std::string>> cases = {
      {"prepare", "--until", "Build"},
      {"prepare", "--until", "stage"},
      {"frob"},
      {"config", "--json"},
  };
  for (const auto& args : cases) {
    const auto run = run_osprey(args, PLAIN);
    EXPECT_EQ(run.code, 2) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("\nerror: "));
    EXPECT_THAT(run.err, HasSubstr("Usage: osprey"));
    EXPECT_THAT(run.err, HasSubstr("--help"));
  }
  const auto bad_step = run_osprey({"prepare", "--until", "stage"}, PLAIN);
  for (const char* value : {"extract", "ghidra", "map", "recompile", "build"}) {
    EXPECT_THAT(bad_step.err, HasSubstr(value));
  }
}

TEST(Entry, HandlerErrorsPrintTheReportAndExit1) {
  // Every step name is accepted and reaches the handler, which fails here:
  // there is no disc image (or the handler is not there yet).
  for (const char* step : {"extract", "ghidra", "map", "recompile", "build"}) {
    const auto run = run_osprey({"prepare", "--until", step}, PLAIN);
    EXPECT_EQ(run.code, 1) << step << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr("\nError: ")) << step;
  }
  // A failure with a known text: no folder can be determined at all.
  auto env = testing::clean_env();
  for (const char* name : {"LOCALAPPDATA", "XDG_CACHE_HOME", "HOME"}) env.remove(name);
  env.set("NO_COLOR", "1");
  const auto run = testing::run_program(testing::osprey_exe(), {"config"}, env);
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  const auto lines = lines_of(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_TRUE(std::regex_match(lines[0], BUILD_LINE)) << lines[0];
  EXPECT_EQ(lines[1], "Error: cannot determine a user directory; set OSPREY_CACHE_DIR and OSPREY_DATA_DIR");
}

TEST(Entry, FailedWriteToStdoutExits101) {
  // More output than a pipe holds: the child is still writing when the read
  // end is closed, so its write must fail whatever the timing.
  const std::string long_path(30000, 'a');
  auto env = testing::clean_env();
  env.set("NO_COLOR", "1");
  env.set("OSPREY_ISO", long_path);
  env.set("OSPREY_CACHE_DIR", long_path + "c");
  env.set("OSPREY_DATA_DIR", long_path + "d");
  platform::Command command;
  command.program = testing::osprey_exe();
  command.args = {"config"};
  command.env = env;
  auto child = platform::Child::spawn(command);
  ASSERT_TRUE(child) << child.error().text;
  child->take_stdout()->close();
  std::string err;
  auto pipe = child->take_stderr();
  std::array<char, 4096> buffer{};
  while (true) {
    auto n = pipe->read(buffer);
    if (!n || *n == 0) break;
    err.append(buffer.data(), *n);
  }
  EXPECT_EQ(child->wait().value_or(-1), 101) << err;
  EXPECT_THAT(err, HasSubstr("\nosprey: internal error: failed writing to stdout: ")) << err;
}

}  // namespace
}  // namespace osprey::cli
