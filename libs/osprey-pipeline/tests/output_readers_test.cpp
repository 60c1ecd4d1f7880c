#include "osprey/pipeline/output_readers.hpp"

#include <chrono>
#include <string>
#include <thread>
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

// The actions are words read in sequence, an action followed by its operand, as in "outln",
// "last", "exit", "7". Standard error goes to the null device, so a test built on this sees
// standard output alone.
Command stand_in(std::vector<std::string> actions) {
  Command command;
  command.program = stand_in_program();
  command.args = std::move(actions);
  command.err = platform::Stdio::Null;
  return command;
}

std::string all_lines_of(std::vector<std::string> actions) {
  auto child = Child::spawn(stand_in(std::move(actions)));
  EXPECT_TRUE(child) << child.error().text;
  // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used where a value is
  // returned. This text equals no expected one, so the case fails as well.
  if (!child) return "<not started>";
  std::string text;
  // take_stdout() runs here, on the calling thread, and the lambda then owns the pipe; it is
  // mutable because moving out of a by-value capture changes it.
  std::thread reader([&text, pipe = child->take_stdout()]() mutable { text = read_all_lines(std::move(pipe)); });
  reader.join();
  EXPECT_TRUE(child->wait());
  return text;
}

struct LinesCase {
  const char* name;
  std::vector<std::string> actions;
  std::string expected;
};

TEST(ReadAllLines, SplitsAtLineFeedsCapsLongLinesAndShowsBadTextLossily) {
  // When a read fills the buffer, byte C3 is its last one and A9 the first of the next read.
  // Decoding each read on its own would turn both halves into U+FFFD.
  const std::string long_line = std::string(LINE_READ_BUFFER - 1, 'x') + "\xC3\xA9";  // é split by the buffer
  const std::string capped = std::string(MAX_LINE_BYTES, 'x') + std::string(LINE_CUT_MARK);
  // The hex is what the child writes byte for byte: 0a 0d0a 0a is a line feed, a CRLF and a line
  // feed, so three empty lines. Expected texts end in a line feed even where the child wrote none,
  // except when there was no output at all.
  const LinesCase cases[] = {
      {"crlf and no final line feed", {"outhex", "610d0a62"}, "a\nb\n"},
      {"nothing", {}, ""},
      {"empty lines are lines", {"outhex", "0a0d0a0a"}, "\n\n\n"},
      {"a lone carriage return stays", {"outhex", "610d620a"}, "a\rb\n"},
      {"a line that is not UTF-8, and the lines after it, come with U+FFFD",
       {"outhex", "6f6b0a61ff620a6c617465720a"},
       "ok\na\xEF\xBF\xBD" "b\nlater\n"},
      {"a character across two reads", {"out", long_line + "\n", "outln", "next"}, long_line + "\nnext\n"},
      {"a line of 4 MiB keeps its head and the mark", {"flat", "4096", "outln", "", "outln", "next"}, capped + "\nnext\n"},
      {"and so does a last one", {"outln", "first", "flat", "100"}, "first\n" + capped + "\n"},
  };
  for (const LinesCase& c : cases) {
    EXPECT_EQ(all_lines_of(c.actions), c.expected) << c.name;
  }
}

TEST(ReadAllLines, AnAbsentPipeGivesNothing) {
  EXPECT_EQ(read_all_lines(std::nullopt), "");
  EXPECT_TRUE(read_output_tail(std::nullopt).empty());
}

TEST(ReadOutputTail, ReadsOnPastALineThatIsNotText) {
  // After "caf\xe9" the child writes 4 MiB, far more than a pipe holds, and
  // a last line: all of it is read, so no write of the child ever fails.
  auto child = Child::spawn(stand_in({"outhex", "636166e90a", "bulk", "4096", "outln", "last", "exit", "7"}));
  ASSERT_TRUE(child) << child.error().text;
  std::vector<std::string> tail;
  std::thread reader([&tail, pipe = child->take_stdout()]() mutable { tail = read_output_tail(std::move(pipe)); });
  reader.join();
  auto code = child->wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
  ASSERT_EQ(tail.size(), OUTPUT_TAIL_LINES);
  EXPECT_EQ(tail.back(), "last");
  // The tail is "last" and the 39 bulk lines before it. Counting the 4096 bulk lines from 0, the
  // oldest one kept is 4096 - 39 = 4057; 4057 % 64 is 25 and 25 % 26 is 25, so it is 1023 times
  // 'z'. With its line feed such a line takes 1 KiB.
  EXPECT_EQ(tail.front(), std::string(1023, 'a' + (4096 - 39) % 64 % 26));
}

TEST(ReadOutputTail, KeepsTheLastFortyLinesOldestFirst) {
  struct TailCase {
    int lines;
    // Number of the oldest line kept, counted from 1: of 100 lines the last 40 start at 61. It is
    // 0 when there is no line.
    int first;
  };
  for (const TailCase c : {TailCase{100, 61}, TailCase{40, 1}, TailCase{3, 1}, TailCase{0, 0}}) {
    auto child = Child::spawn(stand_in({"lines", std::to_string(c.lines)}));
    ASSERT_TRUE(child) << child.error().text;
    std::vector<std::string> tail;
    std::thread reader([&tail, pipe = child->take_stdout()]() mutable { tail = read_output_tail(std::move(pipe)); });
    reader.join();
    ASSERT_TRUE(child->wait());
    std::vector<std::string> expected;
    // The test n >= 1 keeps the list empty for the case without lines, where first is 0.
    for (int n = c.first; n >= 1 && n <= c.lines; ++n) expected.push_back("line " + std::to_string(n));
    EXPECT_EQ(tail, expected) << c.lines << " lines";
  }
}

// ---- tee_game_output, through a probe program that runs a child and tees
// its two streams as `run` does.

std::filesystem::path tee_probe() { return std::filesystem::path(OSPREY_TEE_PROBE); }

// The probe takes the log path, then the program to run, and hands on the rest as that program's
// arguments.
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
  // Older content must be gone afterwards: the log is compared as a whole, so appending to it
  // would fail the test.
  dir.write("osprey-game.log", "left over from the last run\n");
  // The two streams are separate pipes with no order between them; the 100 ms pause lets the
  // stdout line arrive first. The stderr line ends in 0d0a, and both copies are expected with a
  // plain line feed.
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
  const std::string expected_start = "caf\xEF\xBF\xBD\n";
  for (const std::string& copy : {run->out, testing::read_file(log)}) {
    // The start is 3 + 3 + 1 = 7 bytes, as U+FFFD takes three in UTF-8; then come 1 MiB of bulk
    // lines and the 6 bytes of "after" with its line feed.
    EXPECT_EQ(copy.size(), expected_start.size() + 1024 * 1024 + 6);
    EXPECT_TRUE(copy.starts_with(expected_start));
    EXPECT_TRUE(copy.ends_with("\nafter\n"));
  }
}

TEST(TeeGameOutput, KeepsDrainingTheGameWhenStandardOutputIsClosed) {
  testing::TempDir dir;
  const auto log = dir / "osprey-game.log";
  constexpr long KIB = 100 * 1024;  // 100 MiB of game output
  // Spawned directly and not through run_captured, because the test has to close its own end of
  // the pipe while the probe is running.
  auto started = Child::spawn(probe(log, {"outln", "first", "bulk", std::to_string(KIB), "errln", "last"}));
  ASSERT_TRUE(started) << started.error().text;
  Child& child = *started;
  child.take_stdout()->close();  // the console is gone before the game writes

  // A stalled pump would keep the game blocked for ever: give up after long enough.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  std::optional<int> code;
  while (!code && std::chrono::steady_clock::now() < deadline) {
    auto polled = child.try_wait();
    ASSERT_TRUE(polled);
    // An empty value means that the child is still running; a failed poll has already ended the
    // test above.
    code = *polled;
    if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The child is killed before FAIL, which returns from the test and would leave it running.
  if (!code) {
    (void)child.kill();
    FAIL() << "the game's output stopped flowing";
  }
  EXPECT_EQ(*code, 0);
  auto status = platform::entry_status(log);
  ASSERT_TRUE(status && *status);
  // 6 bytes of "first", 102400 * 1024 of bulk and 5 of "last", line feeds included: 104857611. A
  // smaller size means that lines were dropped once standard output could not be written.
  EXPECT_EQ((*status)->size, 6 + KIB * 1024 + 5) << "every line reached the log";
}

}  // namespace
}  // namespace osprey::pipeline
