/*
 * Checks how child processes are started, read, waited for and ended, with a helper program whose
 * arguments tell it what to do. Where only the result counts, stand_in builds the Command and run
 * takes it to its end, giving the exit code and both streams. Tests of waiting, killing, single
 * streams or a failed start call Child::spawn themselves, and wait for the child they started
 * before they end. Nothing here depends on one platform, so each expectation has to hold on POSIX
 * and on Windows.
 */
#include "osprey/platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

#include "osprey/platform/fs.hpp"
#include "osprey/platform/job.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/stand_in.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

using testing::lines_of;
using testing::stand_in_program;

// Runs a command to its end, draining both streams on their own threads.
testing::Captured run(const Command& command) {
  auto result = testing::run_captured(command);
  EXPECT_TRUE(result) << (result ? "" : result.error().text);
  return result.value_or(testing::Captured{});
}

// The arguments are steps that the helper takes in order: {"sleep", "500", "exit", "4"} sleeps for
// 500 ms, then ends with code 4. The caller can still set the environment, folder, streams or job
// on the returned Command.
Command stand_in(std::vector<std::string> args) {
  Command command;
  command.program = stand_in_program();
  command.args = std::move(args);
  return command;
}

TEST(Process, GivesExitCodeAndBothStreamsSeparately) {
  auto result = run(stand_in({"out", "to out", "err", "to err", "outhex", "0d0a62", "exit", "7"}));
  EXPECT_EQ(result.code, 7);
  EXPECT_EQ(result.out, "to out\r\nb");  // bytes as written: no newline added or translated
  EXPECT_EQ(result.err, "to err");
}

TEST(Process, DrainsLargeOutput) {
  // About 200 KB, more than a pipe usually buffers: a parent that waited for the exit before
  // reading would leave the child blocked in a write.
  auto result = run(stand_in({"lines", "20000", "errln", "done"}));
  EXPECT_EQ(result.code, 0);
  const auto lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 20000u);
  EXPECT_EQ(lines.back(), "line 20000");
  EXPECT_EQ(result.err, "done\n");
}

TEST(Process, ChildSeesOnlyTheExplicitEnvironment) {
  Environment env;
  env.set("OSPREY_CHILD_VALUE", "caf\xC3\xA9 = 1");
  env.set("OSPREY_CHILD_EMPTY", "");
  auto command = stand_in({"env", "OSPREY_CHILD_VALUE", "env", "OSPREY_CHILD_EMPTY", "env", "PATH"});
  command.env = env;
  // A variable set to nothing prints an empty line and a missing one prints <unset>. PATH is
  // missing because nothing of this process's environment is mixed in.
  EXPECT_EQ(run(command).out, "caf\xC3\xA9 = 1\n\n<unset>\n");

  // Without an explicit environment the child inherits this process's.
  ASSERT_TRUE(get_env("PATH"));
  EXPECT_NE(run(stand_in({"env", "PATH"})).out, "<unset>\n");
}

TEST(Process, CurrentEnvironmentPassesThrough) {
  auto env = Environment::current();
  env.set("OSPREY_CHILD_ADDED", "yes");
  auto command = stand_in({"env", "OSPREY_CHILD_ADDED", "env", "PATH"});
  command.env = env;
  EXPECT_EQ(run(command).out, "yes\n" + *get_env("PATH") + "\n");
}

TEST(Process, RunsInTheGivenWorkingFolder) {
  testing::TempDir dir;
  const auto sub = dir.mkdir("work dir");
  auto command = stand_in({"cwd"});
  command.cwd = sub;
  auto printed = run(command).out;
  ASSERT_FALSE(printed.empty());
  // Drops the line's newline; on an empty string this would be undefined, hence the ASSERT before
  // it. Both paths are then resolved, as the child may spell its folder differently.
  printed.pop_back();
  EXPECT_EQ(platform::canonical(path_from_utf8(printed)).value(), platform::canonical(sub).value());
}

TEST(Process, StandardInputIsEmpty) { EXPECT_EQ(run(stand_in({"stdin"})).out, "0\n"); }

TEST(Process, ArgumentsSurviveQuoting) {
  const std::vector<std::string> args = {"plain",       "with space", "quote\"inside", "\"",
                                         "back\\slash", "trail\\",    "\\\"",          "",
                                         "x y\\",       "%PATH%",     "R&D",           "\xC3\xBC\xE2\x82\xAC"};
  std::vector<std::string> command_args = {"args"};
  command_args.insert(command_args.end(), args.begin(), args.end());
  auto result = run(stand_in(command_args));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(lines_of(result.out), args);
}

TEST(Process, RawArgumentsFollowTheQuotedOnes) {
  auto command = stand_in({"args", "first one"});
  // Without its C++ escapes this is "a b" c\d "" "e\"f", which must split into four arguments, the
  // third of them empty.
  command.raw_args = "\"a b\" c\\d \"\" \"e\\\"f\"";
  EXPECT_EQ(lines_of(run(command).out), (std::vector<std::string>{"first one", "a b", "c\\d", "", "e\"f"}));
}

TEST(Process, NullAndInheritedStreamsAreNotPiped) {
  auto command = stand_in({"out", "dropped", "exit", "3"});
  command.out = Stdio::Null;
  command.err = Stdio::Inherit;
  auto child = Child::spawn(command);
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->take_stdout());
  EXPECT_FALSE(child->take_stderr());
  EXPECT_EQ(child->wait().value(), 3);
}

TEST(Process, StreamsAreHandedOutOnce) {
  auto child = Child::spawn(stand_in({}));
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->take_stdout());
  EXPECT_FALSE(child->take_stdout());
  EXPECT_EQ(child->wait().value(), 0);
}

TEST(Process, TryWaitBeforeAndAfterExit) {
  auto child = Child::spawn(stand_in({"sleep", "500", "exit", "4"}));
  ASSERT_TRUE(child);
  EXPECT_GT(child->id(), 0u);
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  std::optional<int> code;
  // Polls for at most 1000 times 20 ms, about 20 seconds, so a child that never ends fails the
  // test and does not hang it.
  for (int i = 0; i < 1000 && !code; ++i) {
    code = child->try_wait().value();
    if (!code) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(code, 4);
  EXPECT_EQ(child->try_wait().value(), 4);  // stays known
  EXPECT_EQ(child->wait().value(), 4);
}

TEST(Process, WaitForEndsWithTheChildOrAtItsLimit) {
  // A plain child, and one inside a job, whose exit comes another way on POSIX.
  for (const bool in_job : {false, true}) {
    auto job = Job::create();
    ASSERT_TRUE(job);
    auto command = stand_in({"sleep", "300", "exit", "4"});
    // The job must be named before the spawn as well as assigned after it: on POSIX, assign
    // refuses a child that was started outside.
    if (in_job) command.job = &*job;
    auto child = Child::spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    if (in_job) {
      ASSERT_TRUE(job->assign(*child));
    }
    const auto started = std::chrono::steady_clock::now();
    // The child sleeps for 300 ms, so a limit of 50 ms runs out first and gives no code. The
    // one-minute wait must then end with the child; the 30-second bound tells that apart from
    // waiting out the limit and leaves room for a slow machine.
    EXPECT_EQ(child->wait_for(std::chrono::milliseconds(50)).value(), std::nullopt) << in_job;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50)) << in_job;
    EXPECT_EQ(child->wait_for(std::chrono::minutes(1)).value(), 4) << in_job;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << in_job << ": it waited out the limit";
    EXPECT_EQ(child->wait_for(std::chrono::milliseconds(0)).value(), 4) << in_job << ": stays known";
  }
}

TEST(Process, AStoppedReadGivesUpWhileItWaits) {
  auto child = Child::spawn(stand_in({"outln", "first", "sleep", "60000"}));
  ASSERT_TRUE(child);
  auto pipe = child->take_stdout();
  auto stop = ReadStop::create();
  ASSERT_TRUE(stop) << stop.error().text;
  char buffer[64];
  auto got = pipe->read(buffer, *stop);
  // A read has three outcomes: an error, no value when it was stopped, or a count of bytes.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(std::string_view(buffer, **got), "first\n");
  // The next read waits for a child that writes nothing more.
  std::optional<OsResult<std::optional<std::size_t>>> blocked;
  std::thread reader([&] { blocked = pipe->read(buffer, *stop); });
  // Gives the reader time to be waiting inside the read. A stop that came earlier would give the
  // same result.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop->stop();
  reader.join();
  ASSERT_TRUE(blocked && *blocked) << "the read failed";
  EXPECT_EQ(**blocked, std::nullopt);
  EXPECT_EQ(pipe->read(buffer, *stop).value(), std::nullopt) << "and every later one gives up at once";
  ASSERT_TRUE(child->kill());
  EXPECT_TRUE(child->wait());
}

TEST(Process, KillEndsTheChild) {
  auto child = Child::spawn(stand_in({"sleep", "60000"}));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->try_wait().value(), std::nullopt);
  ASSERT_TRUE(child->kill());
  const int code = child->wait().value();
  // The code of a killed child differs between systems, so only a non-zero one is asked for.
  EXPECT_NE(code, 0);
  EXPECT_TRUE(child->kill());  // killing an ended child is no error
}

TEST(Process, MissingProgramFailsToStart) {
  testing::TempDir dir;
  Command command;
  command.program = dir / "no-such-program";
  auto child = Child::spawn(command);
  ASSERT_FALSE(child);
  EXPECT_TRUE(child.error().not_found()) << child.error().text;
}

TEST(Process, MissingWorkingFolderFailsToStart) {
  testing::TempDir dir;
  auto command = stand_in({"cwd"});
  // The program itself exists, so the failure can only come from the folder.
  command.cwd = dir / "missing";
  EXPECT_FALSE(Child::spawn(command));
}

TEST(Process, ClosedPipeEndsTheChildsWrites) {
  // The child must not block on a full pipe once the reader is gone.
  auto child = Child::spawn(stand_in({"lines", "1000000"}));
  ASSERT_TRUE(child);
  // A million lines cannot fit in the pipe. With its reading end closed the child's writes fail,
  // so it comes to an end; how it ends is left open, and only the wait must succeed.
  child->take_stdout()->close();
  auto err = child->take_stderr();
  EXPECT_TRUE(child->wait());
}

}  // namespace
}  // namespace osprey::platform
