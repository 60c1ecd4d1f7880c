#include "runs/runner.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "launcher_test_support.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "runs/line_channel.hpp"
#include "runs/line_classification.hpp"
#include "runs/output_pump.hpp"
#include "runs/progress_status.hpp"
#include "runs/run_outcome.hpp"

namespace osprey::launcher {
namespace {

using osprey::platform::path_to_utf8;
using osprey::testing::ScopedEnv;
using osprey::testing::TempDir;
using testing::FakeHost;
namespace fs = std::filesystem;

// A known step name becomes a numbered sentence; an unknown one such as "mystery" comes back
// unchanged rather than as an error.
TEST(ProgressLine, StatusMessages) {
  EXPECT_EQ(progress_message("ghidra"), "Step 3 of 7 · Finding functions (Ghidra)");
  EXPECT_EQ(progress_message("build"), "Step 7 of 7 · Compiling the game");
  EXPECT_EQ(progress_message("mystery"), "mystery");
}

TEST(OutputLines, StripAnsiAndExitCodeText) {
  EXPECT_EQ(strip_ansi("\x1b[32mINFO\x1b[0m ok"), "INFO ok");
  // A colour sequence cut off by the end of the text is dropped with the rest, so no half sequence
  // reaches the page.
  EXPECT_EQ(strip_ansi("a\x1b[1;2"), "a");
  // An escape byte that is not followed by '[' starts no sequence handled here and stays in the
  // text.
  EXPECT_EQ(strip_ansi("a\x1bZ"), "a\x1bZ");
  EXPECT_EQ(exit_code_text(1), "1");
  // 65535 is the last code shown in decimal; from 65536 on the text is 0x and eight hex digits,
  // which keeps large system codes recognisable.
  EXPECT_EQ(exit_code_text(65535), "65535");
  EXPECT_EQ(exit_code_text(65536), "0x00010000");
  EXPECT_EQ(exit_code_text(0xC0000005u), "0xC0000005");
}

TEST(Classify, LevelsAndCategories) {
  struct Case {
    std::string text;
    std::string level;
  };
  // A level word counts by its place, not by its mere presence: after a timestamp, in brackets,
  // before a colon at the start, or where a compiler or linker puts it. So "Errors were found" and
  // "12:00 error later" stay info. A bracketed level wins over the one found otherwise: the INFO
  // line with [warn] is a warning, and warning C4100 with [error] is an error. "Reading process
  // output:" is matched with its capital letter only.
  const Case cases[] = {
      {"2026-01-02T03:04:05.123456Z  WARN osprey: slow", "warn"},
      {"2026-01-02T03:04:05.123456Z ERROR osprey: broke", "error"},
      {"2026-01-02T03:04:05.123456Z  INFO osprey: fine", "info"},
      {"2026-01-02T03:04:05Z  INFO osprey: [warn] inside", "warn"},
      {"Errors were found", "info"},
      {"a terror", "info"},
      {"[ERROR] boom", "error"},
      {"error: boom", "error"},
      {"  Fatal: boom", "error"},
      {"x.cpp(1): Error C2065: undeclared", "error"},
      {"x.cpp(1): warning C4100: unused", "warn"},
      {"x.cpp(1): warning C4100 [error]", "error"},
      {"link: fatal error LNK1120", "error"},
      {"a.obj : error LNK2019: unresolved", "error"},
      {"a.obj : warning LNK4098: conflicts", "warn"},
      {"12:00 error later", "info"},
      {"Reading process output: broken pipe", "error"},
      {"reading process output: broken pipe", "info"},
      {"thread 'main' panicked at src/x.rs", "error"},
      {"Unhandled Exception at 0x0", "error"},
      {"ninja: build stopped: subcommand failed.", "error"},
      {"Warning: disk", "warn"},
      {"", "info"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_line({c.text, "stdout"}, Kind::Play).level, c.level) << c.text;
  }
  // Program output takes its category from the kind of run, while the launcher's own lines keep
  // "launcher" even during a Play run.
  EXPECT_EQ(classify_line({"x", "stderr"}, Kind::Recompile).category, "recompile");
  EXPECT_EQ(classify_line({"x", "stdout"}, Kind::Play).category, "game");
  EXPECT_EQ(classify_line({"x", "launcher"}, Kind::Play).category, "launcher");
}

TEST(LineChannelTest, ASendWaitingOnAFullChannelEndsWhenTheReceiverGoes) {
  LineChannel channel(1);
  // With no receiver taking lines, exactly CAPACITY sends go through; the next one has to block,
  // hence the extra thread.
  for (std::size_t i = 0; i < LineChannel::CAPACITY; ++i) ASSERT_TRUE(channel.send({"line", "stdout"}));
  std::promise<bool> sent;
  auto result = sent.get_future();
  std::thread sender([&] { sent.set_value(channel.send({"one too many", "stdout"})); });
  // The timeout is the expected result: the sender is still waiting after 100 ms.
  EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "a full channel took more";
  channel.receiver_done();
  // The wait is bounded, so a sender that is never woken shows up as a failed assertion on the
  // future.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(result.get());
  sender.join();
  // Once the receiver is gone a send returns false at once instead of waiting for room that nobody
  // will make.
  EXPECT_FALSE(channel.send({"later", "stdout"}));
}

// A run of the stand-in console program with the actions given.
class Runner : public ::testing::Test {
 protected:
  Runner() : data_(TempDir::outside_repo()) {
    iso_ = data_.write("disc/game.iso", "not really a disc");
    dirs_ = Dirs{data_ / "data", data_ / "cache", data_ / "base", false};
  }

  Status start(std::string actions, Kind kind = Kind::Recompile) {
    // The variable is set only while this call lasts. That is enough, because start_run has
    // already spawned the program, or failed to, when it returns.
    ScopedEnv env("STAND_IN_ACTIONS", std::move(actions));
    Config config;
    config.paths.iso = path_to_utf8(iso_);
    // Uses whatever host_ points to now, so a test that swaps in a new FakeHost before calling
    // start gets an event list of that run alone.
    return start_run(state_, host_, StartRequest{testing::run_stand_in(), config, dirs_, kind});
  }
  // Flattens the batches: one process-log event carries an array of lines, and the lines keep the
  // order in which they were emitted.
  std::vector<LogLine> log_lines() {
    std::vector<LogLine> lines;
    for (const auto& e : host_->events()) {
      if (e.name != "process-log") continue;
      for (const auto& l : e.payload) {
        lines.push_back({l["source"], l["text"], l["category"], l["level"]});
      }
    }
    return lines;
  }
  // Gives the payload of the newest status, or a null value when no status has been emitted.
  nlohmann::json last_status() {
    nlohmann::json last;
    for (const auto& e : host_->events()) {
      if (e.name == "process-status") last = e.payload;
    }
    return last;
  }
  std::string launcher_log() { return osprey::testing::read_file(dirs_.data_dir / "logs" / "launcher.log"); }

  // Declared first and therefore destroyed last, after the fixture has let go of state_ and host_.
  TempDir data_;
  fs::path iso_;
  Dirs dirs_;
  std::shared_ptr<ProcessState> state_ = std::make_shared<ProcessState>();
  std::shared_ptr<FakeHost> host_ = std::make_shared<FakeHost>();
};

TEST_F(Runner, RecompileReportsProgressLogsAndOutcome) {
  ASSERT_TRUE(start("out:hello|err:\x1b[33mWARN\x1b[0m careful|out:PROGRESS 3/10 ghidra: Analyzing|raw:63726c660d0a|exit:0"));
  ASSERT_TRUE(host_->wait_for_idle());
  const auto events = host_->events();
  // The start, the progress line, a batch of log lines and the end make at least four events;
  // front() below relies on there being one.
  ASSERT_GE(events.size(), 4u);
  // First status: started.
  EXPECT_EQ(events.front().name, "process-status");
  EXPECT_EQ(events.front().payload["message"], "Starting the recompile…");
  EXPECT_EQ(events.front().payload["kind"], "recompile");
  EXPECT_TRUE(events.front().payload["active"].get<bool>());
  EXPECT_TRUE(events.front().payload["startedAt"].is_number());

  bool saw_progress = false;
  for (const auto& e : events) {
    // The active check matters: the ending status still carries the step "ghidra", but with
    // another message, and would fail the comparisons below.
    if (e.name == "process-status" && e.payload["step"] == "ghidra" && e.payload["active"].get<bool>()) {
      saw_progress = true;
      EXPECT_EQ(e.payload["done"], 3);
      EXPECT_EQ(e.payload["total"], 10);
      EXPECT_EQ(e.payload["detail"], "Analyzing");
      // The 3 in this message is the place of the step among the seven and comes from its name; it
      // only happens to equal the done count of 3/10.
      EXPECT_EQ(e.payload["message"], "Step 3 of 7 · Finding functions (Ghidra)");
    }
  }
  EXPECT_TRUE(saw_progress);

  const auto lines = log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().source, "launcher");
  EXPECT_EQ(lines.back().text, "Recompile finished");
  EXPECT_EQ(lines.back().category, "launcher");
  std::vector<std::string> stdout_texts;
  for (const auto& l : lines) {
    // Only the order within stdout is checked. The stderr line travels on another stream and may
    // turn up anywhere between the others.
    if (l.source == "stdout") stdout_texts.push_back(l.text);
    if (l.source == "stderr") {
      EXPECT_EQ(l.text, "WARN careful");
      EXPECT_EQ(l.level, "warn");
      EXPECT_EQ(l.category, "recompile");
    }
  }
  // A progress line feeds the status and also stays in the log like any other line.
  EXPECT_EQ(stdout_texts, (std::vector<std::string>{"hello", "PROGRESS 3/10 ghidra: Analyzing", "crlf"}));

  const auto status = last_status();
  EXPECT_FALSE(status["active"].get<bool>());
  EXPECT_FALSE(status["failed"].get<bool>());
  EXPECT_EQ(status["exitCode"], 0);
  EXPECT_EQ(status["step"], "ghidra");  // kept from the last progress line
  EXPECT_EQ(status["message"], "Recompile finished");

  const std::string log = launcher_log();
  // The header names the program and the disc image passed to it; whatever precedes the kind in
  // that header is left open.
  EXPECT_NE(log.find(fmt::format(" Recompile: {} {} ===\n", path_to_utf8(testing::run_stand_in()), path_to_utf8(iso_))),
            std::string::npos);
  EXPECT_NE(log.find("[stdout] PROGRESS 3/10 ghidra: Analyzing\n"), std::string::npos);
  // The closing line is expected in the file as soon as the ending status has been seen, with no
  // further wait.
  EXPECT_TRUE(log.ends_with("[launcher] Recompile finished\n")) << log;
}

TEST_F(Runner, FailedExitCodes) {
  struct Case {
    std::string code;
    Kind kind;
    std::string message;
    std::int64_t exit_code;
  };
  const Case cases[] = {
      {"1", Kind::Recompile, "Recompile failed (exit code 1)", 1},
      {"3", Kind::Play, "Manhunt stopped with an error (exit code 3)", 3},
  };
  for (const auto& c : cases) {
    // A fresh host is needed for each case: the old one still holds the ending status of the run
    // before, and wait_for_idle would return at once.
    host_ = std::make_shared<FakeHost>();
    ASSERT_TRUE(start("exit:" + c.code, c.kind));
    ASSERT_TRUE(host_->wait_for_idle());
    const auto status = last_status();
    EXPECT_TRUE(status["failed"].get<bool>());
    EXPECT_EQ(status["message"], c.message);
    EXPECT_EQ(status["exitCode"], c.exit_code);
    const auto lines = log_lines();
    // The launcher's closing line gets its level from the outcome of the run instead of from
    // classify_line.
    EXPECT_EQ(lines.back().level, "error");  // though the text reads as info
  }
}

TEST_F(Runner, StopEndsTheRunAndItsChildren) {
  // The second grandchild leaves for a session of its own, ignores SIGTERM
  // and holds the run's output open: the run ends only once it is gone too.
  for (const std::string child : {"child", "session-child"}) {
    host_ = std::make_shared<FakeHost>();
    const fs::path pid_file = data_ / (child + ".pid");
    // The actions run in order, so "ready" appears only after the grandchild was spawned and its
    // id written to the file.
    ASSERT_TRUE(start(child + ":" + path_to_utf8(pid_file) + "|out:ready|sleep:60000"));
    ASSERT_TRUE(host_->wait_for([](const auto& events) {
      for (const auto& e : events) {
        if (e.name == "process-log" && e.payload.dump().find("ready") != std::string::npos) return true;
      }
      return false;
    }));
    // A second start is refused and leaves the run alone.
    auto second = start("exit:0");
    // The refusal must come from the busy state alone: the same request would be valid when
    // nothing runs.
    ASSERT_FALSE(second);
    EXPECT_EQ(one_line(second.error()), "OSPREY is already busy. Stop it first.");
    EXPECT_TRUE(is_busy(*state_));

    const std::uint32_t grandchild = testing::wait_for_pid_file(pid_file);
    ASSERT_NE(grandchild, 0u) << child;
    // Seen alive first, so that its absence after the stop can be put down to the stop.
    EXPECT_TRUE(testing::process_alive(grandchild)) << child;

    // stop_run only has to accept the request here; the end itself is announced later by a status
    // event.
    ASSERT_TRUE(stop_run(*state_));
    ASSERT_TRUE(host_->wait_for_idle(std::chrono::seconds(10))) << child << ": the run did not end";
    const auto status = last_status();
    EXPECT_EQ(status["message"], "Recompile stopped") << child;
    // A stopped run counts as cancelled, not as failed, and reports no exit code even though its
    // process was ended.
    EXPECT_TRUE(status["cancelled"].get<bool>());
    EXPECT_FALSE(status["failed"].get<bool>());
    EXPECT_TRUE(status["exitCode"].is_null());
    EXPECT_TRUE(testing::wait_until_gone({grandchild})) << child << ": the grandchild outlived the run";

    // With the run over, a second stop is an error and not a silent success.
    auto idle = stop_run(*state_);
    ASSERT_FALSE(idle);
    EXPECT_EQ(one_line(idle.error()), "Nothing is running.");
  }
}

TEST_F(Runner, AGrandchildLeftAtTheEndIsKilled) {
  const fs::path pid_file = data_ / "orphan.pid";
  // The copy has no output streams of the run, so nothing delays the end: the program exits with 0
  // after 300 ms and leaves a process that would sleep for a minute.
  ASSERT_TRUE(start("child:" + path_to_utf8(pid_file) + "|sleep:300|exit:0"));
  ASSERT_TRUE(host_->wait_for_idle());
  const auto grandchild = testing::wait_for_pid_file(pid_file);
  ASSERT_NE(grandchild, 0u);
  // The wait gives up after five seconds, far below the minute of sleep, so the process cannot
  // pass by ending on its own.
  EXPECT_TRUE(testing::wait_until_gone({grandchild}));
}

TEST_F(Runner, FloodArrivesInOrderInBoundedBatches) {
  ASSERT_TRUE(start("flood:20000|long:20000|out:last"));
  ASSERT_TRUE(host_->wait_for_idle(std::chrono::seconds(60)));
  std::size_t batches = 0;
  for (const auto& e : host_->events()) {
    if (e.name != "process-log") continue;
    ++batches;
    // However fast the output comes, one event carries at most 256 lines.
    EXPECT_LE(e.payload.size(), 256u);
  }
  const auto lines = log_lines();
  // 20000 flood lines, then the cut long line, "after" and "last", and finally the launcher's own
  // closing line: 20004.
  ASSERT_EQ(lines.size(), 20000u + 3 + 1);
  for (std::size_t i = 0; i < 20000; ++i) ASSERT_EQ(lines[i].text, fmt::format("flood {}", i + 1));
  // The 20000 bytes are cut to 16384 and marked; the remainder is discarded up to the line feed,
  // so "after" still arrives as a line of its own.
  EXPECT_EQ(lines[20000].text, std::string(16384, 'x') + " [truncated]");
  EXPECT_EQ(lines[20001].text, "after");
  EXPECT_EQ(lines[20002].text, "last");
  // Integer division gives 78, a lower limit that follows from at most 256 lines in each batch.
  EXPECT_GE(batches, 20000u / 256);
}

TEST_F(Runner, LineCapCountsTheLineFeed) {
  // A line of 16384 bytes and its line feed are 16385: over the cap.
  const std::string cut = std::string(16384, 'x') + " [truncated]";
  // With its line feed the first line is exactly 16384 bytes and stays whole. The second keeps all
  // of its 16384 'x' but is still marked as cut, so both longer cases give the same text.
  const std::pair<std::size_t, std::string> cases[] = {
      {16383, std::string(16383, 'x')},
      {16384, cut},
      {16385, cut},
  };
  for (const auto& [length, expected] : cases) {
    host_ = std::make_shared<FakeHost>();
    ASSERT_TRUE(start(fmt::format("long:{}", length)));
    ASSERT_TRUE(host_->wait_for_idle());
    const auto lines = log_lines();
    // The long line, "after" and the launcher's closing line.
    ASSERT_EQ(lines.size(), 3u) << length;
    EXPECT_EQ(lines[0].text, expected) << length;
    EXPECT_EQ(lines[1].text, "after") << length;
  }
}

TEST_F(Runner, OutputHeldByALeftoverEndsWithTheGracePeriod) {
  // The child leaves a process in a session of its own holding both of its
  // streams for a minute, and exits with 3: the run ends with that code
  // once the readers' grace period is over, and the job's release ends the
  // leftover.
  const fs::path pid_file = data_ / "leftover.pid";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(start("session-child:" + path_to_utf8(pid_file) + "|out:bye|exit:3"));
  ASSERT_TRUE(host_->wait_for_idle(std::chrono::seconds(30)));
  // The leftover sleeps for 60 seconds. An end within 20 can therefore only come from the grace
  // period, not from the streams closing by themselves.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the run waited for the leftover";
  const auto status = last_status();
  EXPECT_EQ(status["message"], "Recompile failed (exit code 3)");
  EXPECT_EQ(status["exitCode"], 3);
  // Output written before the exit is kept although the stream never reached its end.
  EXPECT_NE(launcher_log().find("[stdout] bye\n"), std::string::npos);
  const auto leftover = testing::wait_for_pid_file(pid_file);
  ASSERT_NE(leftover, 0u);
  EXPECT_TRUE(testing::wait_until_gone({leftover})) << "the leftover outlived the run";
}

TEST_F(Runner, ADeadGuardianEndsTheRunAndItsProcesses) {
  // A check at run time rather than a preprocessor branch, so the test body is still compiled on
  // Windows.
  if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "a Windows job has no guardian process";
  // The job's guardian is killed as the OOM killer would: the run ends at
  // once, failed and saying why, and the job ends the child, a grandchild in
  // its group and one in a session of its own that holds the output.
  const fs::path self_file = data_ / "self.pid";
  const fs::path child_file = data_ / "child.pid";
  const fs::path away_file = data_ / "away.pid";
  ASSERT_TRUE(start("pid:" + path_to_utf8(self_file) + "|child:" + path_to_utf8(child_file) +
                    "|session-child:" + path_to_utf8(away_file) + "|sleep:60000"));
  const auto self = testing::wait_for_pid_file(self_file);
  const auto child = testing::wait_for_pid_file(child_file);
  const auto away = testing::wait_for_pid_file(away_file);
  // One id of 0 means that a process never reported itself; going on would look up the parent of
  // no real process.
  ASSERT_TRUE(self != 0 && child != 0 && away != 0);
  const auto guardian = osprey::testing::parent_process(self);
  // The run's program is a direct child of the guardian, so its parent is the process to end. An
  // id of 1 would be the system's first process, which adopts orphans and must not be hit.
  ASSERT_TRUE(guardian && *guardian > 1);
  osprey::testing::end_process(*guardian);

  ASSERT_TRUE(host_->wait_for_idle(std::chrono::seconds(10))) << "the run outlived its guardian";
  const auto status = last_status();
  EXPECT_TRUE(status["failed"].get<bool>());
  // Nobody is left to collect the child's exit, so the run reports null instead of an invented
  // code.
  EXPECT_TRUE(status["exitCode"].is_null());
  const std::string reason = "Recompile failed: the job's guardian process died, so the child's exit cannot be known";
  // Only the beginning is compared, which leaves room for details after the reason.
  EXPECT_TRUE(status["message"].get<std::string>().starts_with(reason)) << status["message"];
  EXPECT_NE(launcher_log().find("[launcher] " + reason), std::string::npos) << launcher_log();
  EXPECT_TRUE(testing::wait_until_gone({self, child, away})) << "a process of the run outlived it";
}

TEST_F(Runner, LogThatIsNoFileIsRefusedBeforeStarting) {
  const fs::path log = dirs_.data_dir / "logs" / "launcher.log";
  // The folder has to exist beforehand, because each entry is created in the place of
  // launcher.log.
  fs::create_directories(log.parent_path());
  const fs::path target = data_.write("kept.txt", "kept");
  for (const auto& entry : osprey::testing::refused_entries()) {
    // Entries that cannot be made on this system are passed over.
    if (!entry.make(log, target)) continue;
    auto refused = start("exit:0");
    ASSERT_FALSE(refused) << entry.name;
    EXPECT_TRUE(one_line(refused.error()).starts_with("Opening launcher.log: " + std::string(entry.refusal)))
        << entry.name << ": " << one_line(refused.error());
    // A refusal has to release the busy state; otherwise the next round would get the busy error
    // instead of the one it looks for.
    EXPECT_FALSE(is_busy(*state_));
  }
  // The log is opened before anything is announced, so the page hears of no run that never began.
  EXPECT_TRUE(host_->events().empty());
  // The target's content shows that nothing was written to it through the entry in the log's
  // place.
  EXPECT_EQ(osprey::testing::read_file(target), "kept");
}

TEST_F(Runner, LogIsAppendedToAndCreatedWhenMissing) {
  for (const std::string_view line : {"one", "two"}) {
    host_ = std::make_shared<FakeHost>();
    // The second start follows the first run's ending status directly, so the run must have given
    // up the busy state before it emits that status.
    ASSERT_TRUE(start("out:" + std::string(line) + "|exit:0"));
    ASSERT_TRUE(host_->wait_for_idle());
  }
  const std::string log = launcher_log();
  // The header begins with a line feed, which sets off each run from the one above it even in a
  // new file.
  EXPECT_TRUE(log.starts_with("\n=== ")) << log;
  const auto one = log.find("[stdout] one\n");
  ASSERT_NE(one, std::string::npos) << log;
  // Searching on from the first run's line proves both that it survived the second run and that
  // the second run's text came after it.
  EXPECT_NE(log.find("[stdout] two\n", one), std::string::npos) << log;
}

TEST_F(Runner, RefusesBadRequestsBeforeStarting) {
  Config config;
  // The requests fail one stage later each time: no disc chosen, a disc without a full path, and
  // then a program that cannot be started.
  auto no_iso = start_run(state_, host_, StartRequest{testing::run_stand_in(), config, dirs_, Kind::Play});
  ASSERT_FALSE(no_iso);
  EXPECT_EQ(one_line(no_iso.error()), "Choose your Manhunt disc image first.");
  config.paths.iso = "relative.iso";
  auto relative = start_run(state_, host_, StartRequest{testing::run_stand_in(), config, dirs_, Kind::Play});
  ASSERT_FALSE(relative);
  EXPECT_EQ(one_line(relative.error()), "Choose the disc image with its full path");
  config.paths.iso = path_to_utf8(iso_);
  const fs::path missing = data_ / "no-such-program";
  auto not_started = start_run(state_, host_, StartRequest{missing, config, dirs_, Kind::Play});
  ASSERT_FALSE(not_started);
  EXPECT_TRUE(one_line(not_started.error()).starts_with(fmt::format("Starting {}: ", path_to_utf8(missing))));
  // The failed spawn comes last, so this also shows that a start which got that far leaves neither
  // a busy state nor an event behind.
  EXPECT_FALSE(is_busy(*state_));
  EXPECT_TRUE(host_->events().empty());
}

}  // namespace
}  // namespace osprey::launcher

namespace osprey::launcher {
namespace {

// The run is owned by a helper process here, because the test cannot kill itself to see what
// becomes of the run's processes.
TEST(RunnerKilled, ChildrenDieWithTheLauncher) {
  for (const std::string kind : {"child", "session-child"}) {
    SCOPED_TRACE(kind);
    TempDir data = TempDir::outside_repo();
    const fs::path iso = data.write("game.iso", "x");
    const fs::path pid_file = data / "grandchild.pid";
    const fs::path child_pid_file = data / "child.pid";
    ScopedEnv env("STAND_IN_ACTIONS", "pid:" + path_to_utf8(child_pid_file) + "|" + kind + ":" + path_to_utf8(pid_file) +
                                          "|sleep:60000");
    osprey::platform::Command command;
    command.program = osprey::platform::path_from_utf8(OSPREY_LAUNCHER_RUN_HELPER);
    command.args = {path_to_utf8(testing::run_stand_in()), path_to_utf8(iso), path_to_utf8(data.path())};
    command.err = osprey::platform::Stdio::Inherit;
    auto helper = osprey::platform::Child::spawn(command);
    ASSERT_TRUE(helper) << helper.error().text;

    const auto child = testing::wait_for_pid_file(child_pid_file, std::chrono::seconds(10));
    const auto grandchild = testing::wait_for_pid_file(pid_file, std::chrono::seconds(10));
    ASSERT_NE(child, 0u);
    ASSERT_NE(grandchild, 0u);
    // The grandchild must be seen running before the kill, or its absence afterwards would prove
    // nothing.
    ASSERT_TRUE(testing::process_alive(grandchild));

    // No stop_run is involved: the helper is ended from outside, so the clean-up cannot depend on
    // code of its own that still has to run.
    ASSERT_TRUE(helper->kill());
    (void)helper->wait();
    // Ten seconds is well under the minute both processes would sleep, so they can only be gone
    // because they were ended.
    EXPECT_TRUE(testing::wait_until_gone({child, grandchild}, std::chrono::seconds(10)))
        << "a process of the run outlived the killed launcher";
  }
}

}  // namespace
}  // namespace osprey::launcher
