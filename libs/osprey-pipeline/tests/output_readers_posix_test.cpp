// A game that does not ignore SIGPIPE, as the built game does not: a pump that
// stopped reading would kill it at its next write.

#include <string>

#include <gtest/gtest.h>

#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

TEST(TeeGameOutputPosix, AGameThatPrintsLatin1RunsToItsOwnEnd) {
  testing::TempDir dir;
  const auto log = dir / "osprey-game.log";
  platform::Command command;
  command.program = OSPREY_TEE_PROBE;
  // 20,000 lines after the bad one: far more than a pipe holds.
  command.args = {platform::path_to_utf8(log), "/bin/sh", "-c",
                  "printf 'caf\\351\\n'; i=0; while [ $i -lt 20000 ]; do echo \"line $i\"; i=$((i+1)); done; exit 3"};
  auto run = testing::run_captured(command);
  ASSERT_TRUE(run) << run->err;
  EXPECT_EQ(run->code, 3) << "the game ended by itself, not by SIGPIPE";
  const std::string text = testing::read_file(log);
  EXPECT_TRUE(text.starts_with("caf\xEF\xBF\xBD\nline 0\n")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with("\nline 19999\n"));
  EXPECT_EQ(run->out, text);
}

}  // namespace
}  // namespace osprey::pipeline
