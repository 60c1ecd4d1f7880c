// The game's tee, through a probe program that runs a child and tees its two
// streams as `run` does.

#include "osprey/pipeline/output_readers.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "osprey/platform/entry_status.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/stand_in.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using platform::Child;
using platform::Command;
using testing::stand_in_program;

std::filesystem::path tee_probe() { return std::filesystem::path(OSPREY_TEE_PROBE); }

Command probe(const std::filesystem::path& log, std::vector<std::string> actions) {
  Command command;
  command.program = tee_probe();
  command.args = {platform::path_to_utf8(log), platform::path_to_utf8(stand_in_program())};
  command.args.insert(command.args.end(), actions.begin(), actions.end());
  return command;
}

TEST(TeeGameOutput, CopiesBothStreamsToStandardOutputAndTheLog) {
  testing::TempDir dir;
  const auto log = dir / "osprey-game.log";
  // An old log must be replaced, not added to; the exact comparison at the end would show this
  // line.
  dir.write("osprey-game.log", "left over from the last run\n");
  // The pause lets the first line arrive before the other stream speaks, since order between two
  // pipes is not otherwise fixed. The bytes for standard error end in 0d 0a, yet both copies hold
  // a plain newline.
  auto run = testing::run_captured(
      probe(log, {"outln", "from stdout", "sleep", "100", "errhex", "66726f6d207374646572720d0a", "exit", "3"}));
  ASSERT_TRUE(run) << run->err;
  EXPECT_EQ(run->code, 3);
  EXPECT_EQ(run->out, "from stdout\nfrom stderr\n");
  EXPECT_EQ(run->err, "");
  EXPECT_EQ(testing::read_file(log), "from stdout\nfrom stderr\n");
}

TEST(TeeGameOutput, ALineThatIsNotTextLosesNothingAfterIt) {
  testing::TempDir dir;
  const auto log = dir / "osprey-game.log";
  auto run = testing::run_captured(probe(log, {"outhex", "636166e90a", "bulk", "1024", "outln", "after", "exit", "3"}));
  ASSERT_TRUE(run) << run->err;
  EXPECT_EQ(run->code, 3);
  // The byte e9 before a newline is not valid UTF-8 and becomes the replacement character, three
  // bytes long.
  const std::string expected_start = "caf\xEF\xBF\xBD\n";
  for (const std::string& copy : {run->out, testing::read_file(log)}) {
    // That is 7 bytes for the first line, 1 MiB of bulk and 6 for "after" with its newline:
    // 1048589 in all.
    EXPECT_EQ(copy.size(), expected_start.size() + 1024 * 1024 + 6);
    EXPECT_TRUE(copy.starts_with(expected_start));
    EXPECT_TRUE(copy.ends_with("\nafter\n"));
  }
}

TEST(TeeGameOutput, KeepsDrainingTheGameWhenStandardOutputIsClosed) {
  testing::TempDir dir;
  const auto log = dir / "osprey-game.log";
  constexpr long KIB = 100 * 1024;  // 100 MiB of game output
  auto started = Child::spawn(probe(log, {"outln", "first", "bulk", std::to_string(KIB), "errln", "last"}));
  ASSERT_TRUE(started) << started.error().text;
  Child& child = *started;
  // Closes the reading end, so the probe's writes to its standard output fail from here on while
  // the log must still fill.
  child.take_stdout()->close();  // the console is gone before the game writes

  // A stalled pump would keep the game blocked for ever: give up after long enough.
  auto waited = child.wait_for(std::chrono::minutes(3));
  ASSERT_TRUE(waited) << waited.error().text;
  const std::optional<int> code = *waited;
  // No code means that the probe was still running when the three minutes were over.
  if (!code) {
    (void)child.kill();
    FAIL() << "the game's output stopped flowing";
  }
  EXPECT_EQ(*code, 0);
  auto status = platform::entry_status(log);
  // Two checks: the query itself worked, and it found an entry.
  ASSERT_TRUE(status && *status);
  // "first" and "last" with their newlines are 6 and 5 bytes, so the log has 104857611. Only the
  // size is compared, so the order of the two streams does not matter.
  EXPECT_EQ((*status)->size, 6 + KIB * 1024 + 5) << "every line reached the log";
}

}  // namespace
}  // namespace osprey::pipeline
