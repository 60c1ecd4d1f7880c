// The recompile step with the ps2_recomp stand-in.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "osprey/elf/sha1.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/leftover.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::read_file;
using osprey::testing::ScopedEnv;
using osprey::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

/// A boot executable whose code the map rows lie in.
std::string elf_text() {
  const std::vector<std::uint8_t> elf = osprey::testing::minimal_ps2_elf();
  return {elf.begin(), elf.end()};
}

// The members are initialised in the order they are declared, and the later ones call into `dir`,
// so `dir` has to stay first. It is also destroyed last for the same reason.
struct RecompileFixture {
  TempDir dir;
  fs::path exe = osprey::testing::install_stand_in(dir / "tools" / "ps2_recomp.exe");
  fs::path recomp = dir.mkdir("recomp");
  // The last value is the number of map rows that the step is told to expect. The map here holds
  // only its header, so the 3 does not come from the file; the FUNCTIONS case below relies on it
  // when it expects "for the 3 rows of".
  RecompileInput input{dir.write("disc/GAME.ELF", elf_text()), "0123456789abcdef0123456789abcdef01234567",
                       dir.write("map/functions.csv", "name,start,end,size\n"), {"printf", "memcpy"}, 3};

  /// Runs the step, returning its result and what it printed.
  std::pair<Status, std::string> run() const {
    ::testing::internal::CaptureStdout();
    Status status = run_recompiler(exe, input, recomp);
    return {std::move(status), ::testing::internal::GetCapturedStdout()};
  }
  std::string log_path() const { return platform::path_to_utf8(recomp / "ps2_recomp.log"); }
};

TEST(RunRecompiler, WritesConfigRunsTheToolAndSkipsWhenNothingChanged) {
  const RecompileFixture f;
  auto [status, out] = f.run();
  ASSERT_TRUE(status) << status.error().message();
  const auto lines = osprey::testing::lines_of(out);
  ASSERT_FALSE(lines.empty());
  // Stdout carries progress lines and nothing else, so the tool's own output must go to the log
  // and never show up here.
  for (const auto& line : lines) EXPECT_THAT(line, StartsWith("PROGRESS ")) << line;
  EXPECT_EQ(lines.back(), "PROGRESS 1/1 recompile: 6 files, 0 MB of C++");
  EXPECT_EQ(read_file(f.recomp / "config.toml"),
            recompile_config_text(f.input.elf_path, f.input.map_csv, f.recomp / "src", f.input.stubs));
  const std::string log = read_file(f.recomp / "ps2_recomp.log");
  EXPECT_THAT(log, HasSubstr("ps2_recomp stand-in: recompiling\n"));  // both streams in one log
  EXPECT_THAT(log, HasSubstr("ps2_recomp stand-in: a warning on stderr\n"));
  EXPECT_TRUE(fs::is_regular_file(f.recomp / ".osprey-stamp"));

  // Nothing has changed since the first run. The whole output is compared, not just its end, so a
  // single progress line from a second run of the tool would fail the test.
  auto [again, again_out] = f.run();
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again_out, "PROGRESS 1/1 recompile: the generated code is up to date\n");

  // A changed map, or a deleted output folder, runs the tool again.
  f.dir.write("map/functions.csv", "name,start,end,size\nf,0x100000,0x100008,8\n");
  EXPECT_THAT(f.run().second, EndsWith("PROGRESS 1/1 recompile: 6 files, 0 MB of C++\n"));
  // The map is the same as in the run just before and that run succeeded, so only the missing
  // folder can be the reason to run the tool again. A matching stamp is not enough by itself.
  fs::remove_all(f.recomp / "src");
  EXPECT_THAT(f.run().second, EndsWith("PROGRESS 1/1 recompile: 6 files, 0 MB of C++\n"));
}

TEST(RunRecompiler, AProcessLeftHoldingItsOutputNoLongerHoldsTheStep) {
  const RecompileFixture f;
  const ScopedEnv leave(osprey::testing::stand_in_knob("ps2_recomp", "LEAVE_MS"), "60000");
  // Declared after the fixture and therefore destroyed before it, while the folder that holds the
  // pid file still exists.
  const osprey::testing::LeftoverEnder leftover(f.dir / "leftover.pid");
  const ScopedEnv pid(osprey::testing::stand_in_knob("ps2_recomp", "LEAVE_PID"),
                      platform::path_to_utf8(leftover.pid_file()));
  const auto started = std::chrono::steady_clock::now();
  auto [status, out] = f.run();
  ASSERT_TRUE(status) << status.error().message();
  // The process left behind is told to live 60 s, so ending within 30 s shows that the step did
  // not wait for it to let go of the output.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_THAT(read_file(f.recomp / "ps2_recomp.log"), HasSubstr("ps2_recomp stand-in: recompiling\n"));
}

TEST(RunRecompiler, ProgressWhileTheToolRuns) {
  RecompileFixture f;
  f.input.function_count = 0;  // the total is raised to 1
  // The delay must outlast the report expected at 2 s; 2600 ms leaves 600 ms to spare. With a
  // shorter delay the first line would already be the final one.
  const ScopedEnv delay(osprey::testing::stand_in_knob("ps2_recomp", "DELAY_MS"), "2600");
  auto [status, out] = f.run();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(osprey::testing::lines_of(out).front(), "PROGRESS 0/1 recompile: 0 of 0 functions, 2 s");
}

TEST(RunRecompiler, FailuresNameTheLogAndClearTheStamp) {
  const struct {
    const char* knob;
    const char* value;
    std::string message;
  } cases[] = {
      {"SKIP", "ps2_recompiled_stubs.h", "ps2_recomp did not write ps2_recompiled_stubs.h; see "},
      {"BIG", "func_huge.cpp:16777217", "ps2_recomp wrote 1 files over 16 MB, which means a function map error: "
                                        "func_huge.cpp (16 MB)"},
      // A map row that the recompiler did not turn into a function.
      {"FUNCTIONS", "2", "ps2_recomp generated 2 functions for the 3 rows of "},
  };
  for (const auto& c : cases) {
    const RecompileFixture f;
    // An old stamp is put in place first, so that its absence afterwards shows that the failed
    // step removed it, not merely that none was written.
    f.dir.write("recomp/.osprey-stamp", "old");
    const ScopedEnv knob(osprey::testing::stand_in_knob("ps2_recomp", c.knob), c.value);
    auto [status, out] = f.run();
    ASSERT_FALSE(status) << c.knob;
    EXPECT_THAT(status.error().message(), StartsWith(c.message));
    EXPECT_FALSE(fs::exists(f.recomp / ".osprey-stamp"));
  }
}

TEST(RunRecompiler, NonZeroExitQuotesTheLastThirtyLines) {
  const RecompileFixture f;
  const ScopedEnv lines(osprey::testing::stand_in_knob("ps2_recomp", "LOG_LINES"), "35");
  const ScopedEnv exit(osprey::testing::stand_in_knob("ps2_recomp", "EXIT"), "3");
  auto [status, out] = f.run();
  ASSERT_FALSE(status);
  const std::string& message = status.error().message();
  EXPECT_THAT(message, StartsWith("ps2_recomp failed (exit code: 3). Its log is " + f.log_path() +
                                  ".\nLast lines:\nlog line "));
  // The two streams interleave as they come; the tail is the log's last 30 lines either way.
  EXPECT_THAT(message, HasSubstr("\nlog line 8\n"));
  EXPECT_THAT(message, Not(HasSubstr("\nlog line 6\n")));
  // Two lines of heading, the one with the log's path and "Last lines:", and then the 30 quoted
  // lines.
  EXPECT_EQ(osprey::testing::lines_of(message).size(), 2u + 30u);
}

TEST(RunRecompiler, AForeignEntryAtTheLogIsReplacedByTheLog) {
  const RecompileFixture f;
  const fs::path log = f.recomp / "ps2_recomp.log";
  const fs::path target = f.dir.write("kept/kept.txt", "kept");
  bool any = false;
  // All rounds share one fixture, so the stamp of the round before is cleared first. Otherwise the
  // step could find the code up to date and leave the entry at the log untouched.
  for (const auto& entry : osprey::testing::foreign_entries()) {
    (void)clear_stamp(step_owner(f.recomp, "recompile"), f.recomp);
    // An entry that cannot be made on this machine is passed over; the test counts as skipped only
    // if none could be made.
    if (!entry.make(log, target)) continue;
    any = true;
    ::testing::internal::CaptureStderr();
    auto [status, out] = f.run();
    const std::string warned = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status) << entry.name << ": " << status.error().message();
    EXPECT_THAT(read_file(log), HasSubstr("ps2_recomp stand-in: recompiling\n")) << entry.name;
    EXPECT_THAT(warned, HasSubstr("WARN osprey_pipeline::recompile: recompile: removed ")) << entry.name;
  }
  // The log must replace the entry itself. Writing or deleting through a link would change
  // kept.txt or the folder around it.
  EXPECT_EQ(osprey::testing::folder_contents(target.parent_path()),
            (std::map<std::string, std::string>{{"kept.txt", "kept"}}));
  if (!any) GTEST_SKIP() << osprey::testing::NO_LINKS_HERE;
}

TEST(RunRecompiler, ALinkInThePlaceOfSrcGoesItselfAndIsNeverEmptied) {
  const RecompileFixture f;
  const fs::path outside = f.dir.mkdir("outside");
  // The file is named like generated code, so a cleanup that followed the link and picked files by
  // name would delete it too.
  f.dir.write("outside/func_00100000.cpp", "outside's own");
  const auto before = osprey::testing::folder_contents(outside);
  if (!osprey::testing::make_folder_link(outside, f.recomp / "src")) GTEST_SKIP() << osprey::testing::NO_LINKS_HERE;
  auto [status, out] = f.run();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(osprey::testing::folder_contents(outside), before);
  // symlink_status does not follow links, so this holds only if src is now a real folder. Checking
  // the path directly would also accept the old link.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(f.recomp / "src")));
  EXPECT_TRUE(fs::exists(f.recomp / "src" / "register_functions.cpp"));
}

TEST(RunRecompiler, UnreadableInputsAndMissingToolFail) {
  const RecompileFixture f;
  // Each half of the test spoils one path and keeps the rest valid, so the message can only come
  // from that path.
  RecompileInput no_map = f.input;
  no_map.map_csv = f.dir / "map" / "missing.csv";
  auto status = run_recompiler(f.exe, no_map, f.recomp);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "reading " + platform::path_to_utf8(no_map.map_csv));

  // A missing tool is reported as a file that could not be read, so the step fails on it before it
  // tries to start it.
  auto no_tool = run_recompiler(f.dir / "tools" / "missing.exe", f.input, f.recomp);
  ASSERT_FALSE(no_tool);
  EXPECT_EQ(no_tool.error().message(), "reading " + platform::path_to_utf8(f.dir / "tools" / "missing.exe"));
}

}  // namespace
}  // namespace osprey::pipeline
