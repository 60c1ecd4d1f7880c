// Whole-process tests of `osprey run` with osprey-test-prepare: the game is
// the tool stand-in playing osprey-game, placed where `prepare` builds it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "known_game.hpp"
#include "osprey/pipeline/program_run.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/eventually.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/leftover.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey_process.hpp"
#include "prepare_game.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using cli::testing::clean_env;
using cli::testing::Outcome;
using cli::testing::run_program;
using osprey::testing::read_file;
using osprey::testing::TempDir;

const fs::path OSPREY_PREPARE = OSPREY_TEST_PREPARE_EXE;

/// The text with the first occurrence of one whole line taken out.
std::string without_line(std::string text, std::string_view line) {
  // Only the first occurrence is looked at, and it goes only when it starts the text or follows a
  // line break; otherwise the text comes back unchanged, even if a whole line follows later.
  // Callers pass the line with its final line break, so no blank line stays behind. In
  // "arg=--elf\ngame stderr line\narg=..." the match is at 10, text[9] is the line break, and 17
  // characters go.
  const auto at = text.find(line);
  if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) text.erase(at, line.size());
  return text;
}

// A temporary game disc plus the cache and data folders that `run` is pointed at. The member order
// matters: each path is initialised from the ones above it, and `dir` comes first, so it is
// destroyed last.
struct RunFixture {
  TempDir dir = TempDir::outside_repo();
  fs::path iso = dir / "game disc.iso";
  fs::path cache = dir / "cache";
  fs::path data = dir / "data";
  fs::path root = cache / WORKSPACE_SERIAL;

  RunFixture() {
    auto written = osprey::testing::IsoWriter()
                       .file("SYSTEM.CNF", std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\n")
                       .file(TEST_GAME_SERIAL, osprey::testing::minimal_ps2_elf())
                       .write(iso);
    // A fatal ASSERT cannot be used in a constructor, so a failed write is only recorded and the
    // test goes on.
    EXPECT_TRUE(written);
  }

  /// What `prepare` leaves for `run`: the built game and the extracted executable.
  void built() const {
    // The `.exe` ending is used on every platform, matching the path `run` names when the game is
    // missing.
    osprey::testing::install_stand_in(root / "build" / "osprey-game.exe");
    // Three letters are enough as content, since the tests compare this file's path and not what
    // it holds.
    dir.write(fs::path("cache") / WORKSPACE_SERIAL / "disc" / TEST_GAME_SERIAL, "elf");
  }

  Outcome run(const std::vector<std::pair<std::string, std::string>>& vars = {}) const {
    return run_through({}, vars);
  }

  /// The same, started through `wrapper` (a program and its arguments).
  Outcome run_through(std::vector<std::string> wrapper,
                      const std::vector<std::pair<std::string, std::string>>& vars = {}) const {
    // The environment is built anew for each call, so a variable set for one run does not carry
    // over to the next.
    auto env = clean_env();
    env.set("NO_COLOR", "1");
    env.set("OSPREY_CACHE_DIR", platform::path_to_utf8(cache));
    env.set("OSPREY_DATA_DIR", platform::path_to_utf8(data));
    // These come after the fixture's own settings so that a test can replace any of them.
    for (const auto& [name, value] : vars) env.set(name, value);
    std::vector<std::string> args = {"run", platform::path_to_utf8(iso)};
    if (wrapper.empty()) return run_program(OSPREY_PREPARE, std::move(args), std::move(env));
    const fs::path program = platform::path_from_utf8(wrapper.front());
    // The wrapper's first entry becomes the program, and the rest stay in front of the real
    // command. {"prlimit", "--stack=N"} thus starts prlimit with the arguments --stack=N, the
    // osprey program, run and the disc's path.
    wrapper.erase(wrapper.begin());
    wrapper.push_back(platform::path_to_utf8(OSPREY_PREPARE));
    wrapper.insert(wrapper.end(), args.begin(), args.end());
    return run_program(program, std::move(wrapper), std::move(env));
  }
};

TEST(RunCommand, FreshCacheCreatesTheWorkspaceAndSaysTheGameIsNotBuilt) {
  const RunFixture f;
  const Outcome outcome = f.run();
  EXPECT_EQ(outcome.code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("Error: the game is not built yet: run `osprey prepare` first (" +
                                     platform::path_to_utf8(f.root / "build" / "osprey-game.exe") + " is missing)"));
  // The workspace folders have to exist even though the command failed.
  for (const char* folder : {"disc", "ghidra", "map", "recomp", "stage", "build"}) {
    EXPECT_TRUE(fs::is_directory(f.root / folder)) << folder;
  }
}

TEST(RunCommand, MissingExtractedDiscIsNamed) {
  const RunFixture f;
  f.built();
  // The built game stays in place, so the run gets past that check and fails on the extracted
  // executable alone.
  fs::remove(f.root / "disc" / TEST_GAME_SERIAL);
  const Outcome outcome = f.run();
  EXPECT_EQ(outcome.code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("Error: the extracted disc is missing " +
                                     platform::path_to_utf8(f.root / "disc" / TEST_GAME_SERIAL) +
                                     ": run `osprey prepare` again"));
}

TEST(RunCommand, StartsTheGameTeesItsOutputAndReturnsItsCode) {
  const RunFixture f;
  f.built();
  // This old content shows whether a new run replaces the log or appends to it.
  f.dir.write("data/logs/osprey-game.log", "an old run's line\n");
  // The blanks around 60 must not matter: the frame limit is still expected to be on below.
  const Outcome outcome = f.run({{"OSPREY_FRAME_RATE", " 60 "}, {"STANDIN_OSPREY_GAME_EXIT", "3"}});
  EXPECT_EQ(outcome.code, 3);
  const std::string elf = platform::path_to_utf8(f.root / "disc" / TEST_GAME_SERIAL);
  const std::string memcards = platform::path_to_utf8(f.data / "memcards" / TEST_GAME_SERIAL);
  // One string for all arguments checks their order and that nothing comes between them. It also
  // shows that the disc's path and the title, which contain spaces, each arrive as a single
  // argument.
  const std::string expected_args = "arg=--elf\narg=" + elf + "\narg=--cd-image\narg=" + platform::path_to_utf8(f.iso) +
                                    "\narg=--mc-root\narg=" + memcards + "\narg=--title\narg=OSPREY PROJECT | " +
                                    TEST_GAME_TITLE + "\n";
  // The two streams interleave only as whole lines, in no fixed order.
  EXPECT_THAT(outcome.out, HasSubstr("game stderr line\n"));  // standard error reaches standard output
  const std::string out = without_line(outcome.out, "game stderr line\n");
  EXPECT_THAT(out, HasSubstr(expected_args));
  EXPECT_THAT(out, HasSubstr("cwd=" + platform::path_to_utf8(f.root / "build")));
  EXPECT_THAT(out, HasSubstr("OSPREY_FRAME_LIMIT_ADDR=548960\nOSPREY_FRAME_LIMIT=1\n"));
  EXPECT_THAT(outcome.err, HasSubstr("run: the game exited (exit code: 3)"));
  // The fixture never creates this folder, so the run must have done it.
  EXPECT_TRUE(fs::is_directory(f.data / "memcards" / TEST_GAME_SERIAL));

  const std::string log = read_file(f.data / "logs" / "osprey-game.log");
  EXPECT_THAT(log, HasSubstr("game stderr line\n"));
  EXPECT_THAT(without_line(log, "game stderr line\n"), HasSubstr(expected_args));
  EXPECT_THAT(log, Not(HasSubstr("an old run's line")));
}

TEST(RunCommand, WhatTheGameLeavesBehindEndsWithItsRun) {
  // The game leaves a process behind that holds both of its streams for a
  // minute and exits: `run` ends once the grace period is over, with the
  // game's lines, and the process ends with the game's job.
  const RunFixture f;
  f.built();
  // Declared after the fixture, so it is destroyed before the temporary folder that holds its pid
  // file.
  const osprey::testing::LeftoverEnder leftover(f.dir / "leftover.pid");
  const fs::path pid_file = leftover.pid_file();
  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome =
      f.run({{"STANDIN_OSPREY_GAME_LEAVE_MS", "60000"}, {"STANDIN_OSPREY_GAME_LEAVE_PID", platform::path_to_utf8(pid_file)}});
  // Waiting for the streams to close would take the full 60 seconds, so 30 tells the two
  // behaviours apart.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(outcome.code, 0);
  EXPECT_THAT(outcome.out, HasSubstr("game stderr line\n"));
  EXPECT_THAT(outcome.err, HasSubstr(pipeline::output_held_warning("osprey-game.exe")));
  EXPECT_THAT(outcome.err, HasSubstr("run: the game exited (exit code: 0)"));

  // Fatal, because front() on an empty list is undefined.
  ASSERT_EQ(leftover.ids().size(), 1u);
  const std::uint32_t id = leftover.ids().front();
  // The end may show with a delay, hence the polling. At most 30 + 10 seconds have passed by then,
  // less than the 60 the process would last by itself.
  EXPECT_TRUE(osprey::testing::eventually([&] { return !osprey::testing::process_alive(id); },
                                          std::chrono::seconds(10), std::chrono::milliseconds(20)))
      << "the process the game left behind still runs";
}

TEST(RunCommand, PumpsThatCannotStartAreAnInternalFailure) {
  // A stack limit of a terabyte makes every new thread's stack too large to
  // map, while the main thread and the single-threaded game run as ever.
  if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "needs prlimit";
  const RunFixture f;
  f.built();
  const Outcome outcome = f.run_through({"prlimit", "--stack=1099511627776"});
  // 101 sets an internal failure apart from the 1 returned for a missing game or disc.
  EXPECT_EQ(outcome.code, 101) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("osprey: internal error: starting a thread to read its output: "));
  EXPECT_THAT(outcome.err, Not(HasSubstr("run: the game exited")));
}

TEST(RunCommand, WindowsStatusCodeIsPassedOnAndLoggedInHexadecimal) {
  // POSIX exit codes have 8 bits; a code with its top bit set exists on Windows only.
  if (fs::path::preferred_separator != '\\') GTEST_SKIP() << "Windows exit statuses only";
  const RunFixture f;
  f.built();
  const Outcome outcome = f.run({{"STANDIN_OSPREY_GAME_EXIT", "0xC0000005"}});
  // As a signed int this code is negative, -1073741819; the cast restores the unsigned value for
  // the comparison.
  EXPECT_EQ(static_cast<std::uint32_t>(outcome.code), 0xC0000005u);
  EXPECT_THAT(outcome.err, HasSubstr("run: the game exited (exit code: 0xc0000005)"));
}

TEST(RunCommand, OnlySixtyTurnsTheFrameLimitOn) {
  const RunFixture f;
  f.built();
  // Text after the number and a different number must both leave the limit off, without making the
  // run fail.
  for (const char* rate : {"60fps", "30", ""}) {
    const Outcome outcome = f.run({{"OSPREY_FRAME_RATE", rate}});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_THAT(without_line(outcome.out, "game stderr line\n"),
                HasSubstr("OSPREY_FRAME_LIMIT_ADDR=<unset>\nOSPREY_FRAME_LIMIT=<unset>\n"))
        << rate;
  }
}

}  // namespace
}  // namespace osprey::cli
