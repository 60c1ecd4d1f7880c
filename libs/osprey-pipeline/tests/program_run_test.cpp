// The door to outside programs with the stand-in child: how lines are cut,
// what the tails keep, the bounded waits, stopping the readers, and a
// program that leaves a process behind holding its output.

#include "osprey/pipeline/program_run.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "osprey/pipeline/output_readers.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/job.hpp"
#include "osprey/testing/eventually.hpp"
#include "osprey/testing/stand_in.hpp"

namespace osprey::pipeline {
namespace {

using namespace std::chrono_literals;
using platform::Command;
using testing::stand_in_program;
using Clock = std::chrono::steady_clock;

/// How long a process left behind lives: far longer than any run here may take.
constexpr auto LEFTOVER_LIFE = 60s;

Command stand_in(std::vector<std::string> actions) {
  Command command;
  command.program = stand_in_program();
  command.args = std::move(actions);
  return command;
}

/// Lines gathered by a handler, under a lock since the test thread reads them too.
struct Gathered {
  std::mutex mutex;
  std::vector<std::string> lines;

  LineHandler handler() {
    return [this](std::string_view line) {
      const std::lock_guard lock(mutex);
      lines.emplace_back(line);
    };
  }
  std::vector<std::string> taken() {
    const std::lock_guard lock(mutex);
    return lines;
  }
};

std::string all_lines_of(std::vector<std::string> actions) {
  std::string text;
  Command command = stand_in(std::move(actions));
  command.err = platform::Stdio::Null;
  auto run = ProgramRun::start(command, {.on_line = read_all_lines(text)});
  EXPECT_TRUE(run) << run.error().text;
  if (!run) return "<not started>";
  auto end = run->finish();
  EXPECT_TRUE(end) << end.error().text;
  return text;
}

TEST(ProgramRun, CutsLinesAtLineFeedsCapsLongOnesAndShowsBadTextLossily) {
  const std::string long_line = std::string(LINE_READ_BUFFER - 1, 'x') + "\xC3\xA9";  // é split by the buffer
  const std::string capped = std::string(MAX_LINE_BYTES, 'x') + std::string(LINE_CUT_MARK);
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::string expected;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) EXPECT_EQ(all_lines_of(c.actions), c.expected) << c.name;
}

TEST(ProgramRun, ReadsAFloodOnBothStreamsToItsEnd) {
  // 8 MiB on each stream, far more than a pipe holds, each ending in a
  // line of 100 KiB without a line feed: every line reaches its handler, the
  // long ones cut, and only the tails are kept.
  Gathered out;
  Gathered err;
  auto run = ProgramRun::start(stand_in({"bulk", "8192", "flat", "100", "stream", "err", "bulk", "8192", "flat", "100"}),
                               {.on_line = out.handler(), .tail_lines = 2}, {.on_line = err.handler(), .tail_lines = 2});
  ASSERT_TRUE(run) << run.error().text;
  auto end = run->finish();
  ASSERT_TRUE(end) << end.error().text;
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_FALSE(end->output_held());
  const std::string cut = std::string(MAX_LINE_BYTES, 'x') + std::string(LINE_CUT_MARK);
  for (auto* gathered : {&out, &err}) {
    const auto lines = gathered->taken();
    ASSERT_EQ(lines.size(), 8193u);
    EXPECT_EQ(lines.front(), std::string(1023, 'a'));
    EXPECT_EQ(lines.back(), cut);
  }
  for (const StreamEnd* stream : {&end->out, &end->err}) {
    EXPECT_EQ(stream->tail.left_out, 8191u);
    ASSERT_EQ(stream->tail.lines.size(), 2u);
    EXPECT_EQ(stream->tail.lines.back(), cut);
    EXPECT_FALSE(stream->stopped);
    EXPECT_FALSE(stream->read_error);
  }
}

TEST(ProgramRun, TheTailKeepsTheLastLinesAndCountsTheRest) {
  struct Case {
    int lines;
    std::size_t kept;
    int first;
  };
  for (const Case c : {Case{100, 40, 61}, Case{40, 40, 1}, Case{3, 40, 1}, Case{0, 40, 0}, Case{5, 0, 0}}) {
    auto run = ProgramRun::start(stand_in({"lines", std::to_string(c.lines)}), {.tail_lines = c.kept});
    ASSERT_TRUE(run) << run.error().text;
    auto end = run->finish();
    ASSERT_TRUE(end);
    std::vector<std::string> expected;
    for (int n = c.first; n >= 1 && n <= c.lines; ++n) expected.push_back("line " + std::to_string(n));
    EXPECT_EQ(end->out.tail.lines, expected) << c.lines << " lines";
    EXPECT_EQ(end->out.tail.left_out, c.lines - expected.size()) << c.lines << " lines";
    EXPECT_TRUE(end->err.tail.lines.empty());
  }
}

TEST(ProgramRun, AProgramThatExitsAtOnceEndsAtOnce) {
  auto run = ProgramRun::start(stand_in({"exit", "3"}), {.tail_lines = 40}, {.tail_lines = 40});
  ASSERT_TRUE(run) << run.error().text;
  const auto started = Clock::now();
  auto end = run->finish();
  ASSERT_TRUE(end) << end.error().text;
  EXPECT_EQ(end->exit_code, 3);
  EXPECT_FALSE(end->output_held());
  EXPECT_TRUE(end->out.tail.lines.empty());
  EXPECT_LT(Clock::now() - started, READER_GRACE) << "the readers ended with the program, without waiting out the grace";
}

TEST(ProgramRun, AProcessLeftHoldingBothStreamsNoLongerHoldsTheRun) {
  // The program writes a line on each stream, leaves a process behind that
  // holds both, and exits: the run ends once the grace period is over, with
  // every line it read, and says so.
  // It runs in a job only so that the process it leaves ends with the test
  // (it is put there before it leaves one).
  auto job = platform::Job::create();
  ASSERT_TRUE(job && job->set_kill_on_close());
  Command command = stand_in(
      {"outln", "before", "sleep", "200", "leave", std::to_string(LEFTOVER_LIFE / 1ms), "errln", "after", "out", "no end"});
  command.job = &*job;
  Gathered out;
  auto run = ProgramRun::start(command, {.on_line = out.handler()}, {.tail_lines = 40});
  ASSERT_TRUE(run) << run.error().text;
  ASSERT_TRUE(job->assign(run->child()));
  ::testing::internal::CaptureStderr();
  const auto started = Clock::now();
  auto end = run->finish();
  const auto took = Clock::now() - started;
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(end) << end.error().text;
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_LT(took, READER_GRACE + 10s) << "the run waited for the process left behind";
  EXPECT_TRUE(end->output_held());
  EXPECT_TRUE(end->out.stopped);
  EXPECT_TRUE(end->err.stopped);
  EXPECT_EQ(out.taken(), (std::vector<std::string>{"before", "no end"}));
  EXPECT_EQ(end->err.tail.lines, std::vector<std::string>{"after"});
  EXPECT_THAT(logged, ::testing::HasSubstr(output_held_warning(platform::path_to_utf8(stand_in_program().filename()))));
}

TEST(ProgramRun, TheBoundedWaitEndsWithTheProgramOrAtItsLimit) {
  auto run = ProgramRun::start(stand_in({"sleep", "60000"}));
  ASSERT_TRUE(run) << run.error().text;
  auto started = Clock::now();
  auto code = run->wait_for(200ms);
  ASSERT_TRUE(code) << code.error().text;
  EXPECT_FALSE(*code) << "still running";
  EXPECT_GE(Clock::now() - started, 200ms);
  EXPECT_FALSE(run->wait_for_readers(0ms)) << "its streams are still open";
  ASSERT_TRUE(run->child().kill());

  // A program that ends is seen to end then, not at the end of the interval.
  auto quick = ProgramRun::start(stand_in({"sleep", "100", "exit", "4"}));
  ASSERT_TRUE(quick) << quick.error().text;
  started = Clock::now();
  code = quick->wait_for(60s);
  ASSERT_TRUE(code) << code.error().text;
  EXPECT_EQ(*code, std::optional<int>(4));
  EXPECT_LT(Clock::now() - started, 30s);
  EXPECT_TRUE(quick->wait_for_readers(30s));
}

TEST(ProgramRun, StoppingTheReadersFromAnotherThreadEndsThem) {
  // The program holds its streams open itself; the readers are blocked in
  // their reads when another thread stops them.
  Gathered out;
  std::atomic<bool> ended{false};
  auto run = ProgramRun::start(stand_in({"outln", "first", "out", "partial", "sleep", "60000"}),
                               {.on_line = out.handler(), .on_end = [&](const auto&) { ended = true; }});
  ASSERT_TRUE(run) << run.error().text;
  (void)testing::eventually([&] { return !out.taken().empty(); }, 30s, 10ms);
  ASSERT_EQ(out.taken(), std::vector<std::string>{"first"});
  std::thread([&] { run->stop_reading(); }).join();
  EXPECT_TRUE(run->wait_for_readers(30s)) << "a reader is still blocked";
  EXPECT_TRUE(ended);
  EXPECT_EQ(out.taken(), (std::vector<std::string>{"first", "partial"})) << "the last line read is kept";
  ASSERT_TRUE(run->child().kill());
  auto end = run->finish();
  ASSERT_TRUE(end) << end.error().text;
  EXPECT_TRUE(end->out.stopped);
}

TEST(ProgramRun, AHandlerThatFailsStopsHandlingButNotDraining) {
  int seen = 0;
  auto run = ProgramRun::start(stand_in({"bulk", "4096", "exit", "5"}), {.on_line = [&](std::string_view) {
                                 if (++seen == 10) throw std::runtime_error("full");
                               }});
  ASSERT_TRUE(run) << run.error().text;
  auto end = run->finish();
  ASSERT_TRUE(end) << end.error().text;
  EXPECT_EQ(end->exit_code, 5) << "the program wrote all of its 4 MiB";
  EXPECT_TRUE(end->out.handler_failed);
  EXPECT_EQ(seen, 10);
}

TEST(ProgramRun, StreamsThatAreNotPipedHaveNoReaders) {
  Command command = stand_in({"outln", "lost", "exit", "2"});
  command.out = platform::Stdio::Null;
  command.err = platform::Stdio::Null;
  Gathered out;
  auto run = ProgramRun::start(command, {.on_line = out.handler()});
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_TRUE(run->wait_for_readers(0ms));
  auto end = run->finish();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->exit_code, 2);
  EXPECT_TRUE(out.taken().empty());
}

TEST(ProgramRun, AProgramThatCannotStartIsAnError) {
  Command command;
  command.program = stand_in_program().parent_path() / "no such program";
  EXPECT_FALSE(ProgramRun::start(command));
}

}  // namespace
}  // namespace osprey::pipeline
