// The Ghidra stage against the stand-in analyzeHeadless.bat (through cmd.exe
// on Windows), in a workspace whose path holds spaces and '&'.
#include "osprey/pipeline/ghidra.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "osprey/core/whole_file.hpp"
#include "osprey/pipeline/stamp.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/pipeline/toolchain.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/leftover.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey/testing/toolchain_trees.hpp"

namespace osprey::pipeline {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;
using testing::read_file;

std::string knob(std::string_view name) { return testing::stand_in_knob("analyzeheadless", name); }

// Splits at each newline and drops every carriage return, so Windows and POSIX output compare
// equal. Text after the last newline is not returned: "a\r\nb" gives only "a".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return out;
}

// Each test gets its own tree. The members are initialised in the order they stand here and later
// ones use earlier ones (root needs dir, toolchain needs ghidra and checkout), so the order must
// be kept.
struct GhidraStage : ::testing::Test {
  TempDir dir;
  std::filesystem::path root = dir.mkdir("work space & more");
  std::filesystem::path ghidra = testing::make_ghidra_install(root / "ghidra_12.1_PUBLIC");
  std::filesystem::path checkout = testing::make_ps2recomp_checkout(root / "PS2Recomp");
  // This path is relative to dir and spells out the folder name given to root; the two have to
  // change together.
  std::filesystem::path elf = dir.write("work space & more/disc/SLUS_208.27", "not really an ELF");
  // Not created here, so a test's first run normally starts without an output folder.
  std::filesystem::path out = root / "cache & co" / "ghidra";
  std::filesystem::path args_log = root / "args.log";
  Toolchain toolchain{.ghidra_dir = ghidra, .ps2_recomp_exe = {}, .ps2recomp_sources = checkout, .runtime_host = {}};
  // Lives as long as the fixture, so all runs of one test add to the same log and runs_started()
  // can count them.
  ScopedEnv log_args{knob("ARGS_LOG"), platform::path_to_utf8(args_log)};

  /// Runs the stage and gives its result and progress lines.
  std::pair<Status, std::vector<std::string>> run(const WaitClock& clock = WaitClock::system()) {
    Status status;
    ::testing::internal::CaptureStdout();
    // The digest argument is the same in every call, so when a test sees the stage run again,
    // something else has changed.
    status = run_ghidra(toolchain, elf, "0123456789abcdef0123456789abcdef01234567", out, clock);
    return {status, lines(::testing::internal::GetCapturedStdout())};
  }

  // Counts the runs by the line "end" that closes each one in the log. Arguments are logged with
  // "arg=" in front, so none of them can be taken for that marker.
  std::size_t runs_started() const {
    const auto logged = lines(read_file(args_log));
    return static_cast<std::size_t>(std::ranges::count(logged, std::string("end")));
  }
};

TEST_F(GhidraStage, ExportsTheListThenSkips) {
  auto [status, progress] = run();
  ASSERT_TRUE(status) << status.error().message();
  // The whole list is compared: a run that ends within the first half minute prints no lines in
  // between.
  EXPECT_EQ(progress, (std::vector<std::string>{
                          "PROGRESS 0/1 ghidra: analysing the game's code (this takes several minutes)",
                          "PROGRESS 1/1 ghidra: Ghidra's function list exported"}));
  EXPECT_EQ(read_file(out / "ghidra-functions.csv"), "Name,Start,End,Size\nentry,0x100000,0x100010,16\n");
  // The stand-in saw exactly the arguments of the command, spaces and '&' included.
  std::vector<std::string> expected;
  // The expectation comes from ghidra_command itself, so this checks that the arguments survive
  // the way to the script, not that they are the right ones. GhidraCommand in ghidra_test.cpp
  // checks that.
  for (const auto& arg : ghidra_command(ghidra, elf, checkout / "ps2xRecomp" / "tools" / "ghidra", out).args) {
    expected.push_back("arg=" + arg);
  }
  auto logged = lines(read_file(args_log));
  // The first and last logged lines are the run's markers and are cut off below. With fewer than
  // two lines the iterator range would be invalid, hence the assertion.
  ASSERT_GE(logged.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end() - 1), expected);

  std::filesystem::remove(out / "ghidra-config.toml");  // not an output the skip looks at
  std::tie(status, progress) = run();
  ASSERT_TRUE(status);
  EXPECT_EQ(progress, std::vector<std::string>{"PROGRESS 1/1 ghidra: Ghidra's function list is up to date"});
  EXPECT_EQ(runs_started(), 1u) << "a skipped run starts nothing";
}

// Changes one thing before each further run and expects exactly one more start; the counts add up
// over the whole test because the log is never cleared.
TEST_F(GhidraStage, RunsAgainWhenAnInputOrTheListChanged) {
  ASSERT_TRUE(run().first);
  std::filesystem::remove(out / "ghidra-functions.csv");
  ASSERT_TRUE(run().first);
  EXPECT_EQ(runs_started(), 2u) << "a missing list";
  dir.write("work space & more/PS2Recomp/ps2xRecomp/tools/ghidra/ExportPS2Functions.java", "// changed\n");
  ASSERT_TRUE(run().first);
  EXPECT_EQ(runs_started(), 3u) << "a changed script";
  // The stage takes the install from the toolchain, so it is replaced there; the fixture's ghidra
  // member still names the first one.
  toolchain.ghidra_dir = testing::make_ghidra_install(root / "ghidra_12.2_PUBLIC");
  ASSERT_TRUE(run().first);
  EXPECT_EQ(runs_started(), 4u) << "another install";
}

TEST_F(GhidraStage, LinksWhereGhidraWritesAreRemovedBeforeItRuns) {
  const auto outside = dir.mkdir("outside");
  dir.write("outside/config.toml", "outside's own");
  dir.write("outside/ghidra.log", "outside's log");
  // Taken before the stage runs: writing through one of the links would change a file in this
  // folder.
  const auto before = testing::folder_contents(outside);
  std::filesystem::create_directories(out);
  if (!testing::make_file_link(outside / "config.toml", out / "ghidra-config.toml") ||
      !testing::make_file_link(outside / "ghidra.log", out / "ghidra.log")) {
    GTEST_SKIP() << testing::NO_LINKS_HERE;
  }
  ::testing::internal::CaptureStderr();
  const auto [status, progress] = run();
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(testing::folder_contents(outside), before);
  for (const char* name : {"ghidra-config.toml", "ghidra.log"}) {
    // symlink_status does not follow links. A link still in place would be reported as a link and
    // fail here, whereas status would look at its target and pass.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(out / name))) << name;
    EXPECT_NE(warned.find("WARN osprey_pipeline::ghidra: ghidra: removed the link " + platform::path_to_utf8(out / name)),
              std::string::npos)
        << warned;
  }
}

// Exit code 0 alone is not success: the stage also wants the list, and without it reports the same
// kind of failure as for a bad exit code.
TEST_F(GhidraStage, ExitZeroWithoutTheListFails) {
  ScopedEnv no_list(knob("NO_LIST"), "1");
  ScopedEnv said(knob("STDOUT"), "analysis done\n");
  const auto [status, progress] = run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            fmt::format("Ghidra failed (exit code: 0). Its log is {}.\nLast output:\nanalysis done\n",
                        platform::path_to_utf8(out / "ghidra.log")));
  EXPECT_FALSE(stamp_matches(step_owner(out, GHIDRA_STEP), out, "")) << "no stamp";
  EXPECT_FALSE(std::filesystem::exists(out / ".osprey-stamp"));
}

// Standard output has 101 lines, the 100 numbered ones and the analyser's own last one. The last
// forty are therefore numbers 62 to 100, which is 39 lines, and that one.
TEST_F(GhidraStage, AFailureQuotesTheLastFortyLinesOfEachStream) {
  ScopedEnv lines_out(knob("STDOUT_LINES"), "100");
  ScopedEnv said(knob("STDERR"), "first\nlast\n");
  ScopedEnv code(knob("EXIT"), "3");
  const auto [status, progress] = run();
  ASSERT_FALSE(status);
  std::string expected = fmt::format("Ghidra failed (exit code: 3). Its log is {}.\nLast output:\n",
                                     platform::path_to_utf8(out / "ghidra.log"));
  // The analyser's own last line makes the fortieth.
  for (int n = 62; n <= 100; ++n) expected += fmt::format("stand-in output line {}\n", n);
  // Both lines of standard error follow, as that stream has its own limit of forty. The message
  // ends without a newline here, while in the test above, where standard error added nothing, it
  // ends with one.
  expected += "INFO  ExportPS2Functions.java: done\nfirst\nlast";
  EXPECT_EQ(status.error().message(), expected);
}

TEST_F(GhidraStage, ReportsProgressEveryHalfMinuteOfTheClock) {
  ScopedEnv slow(knob("DELAY_MS"), "1500");
  // Every wait moves the clock by ten seconds but waits only briefly.
  auto fake = std::make_shared<std::chrono::steady_clock::time_point>();
  // Both functions hold the same time point, so a wait moves the time that the loop reads next.
  const WaitClock clock{[fake] { return *fake; },
                        [fake](const ExitWait& exited, std::chrono::milliseconds) {
                          *fake += 10s;
                          // The loop's own interval is ignored. Six waits make a minute on the
                          // clock but take at most about 300 ms, well inside the analyser's delay
                          // of 1500 ms.
                          return exited(50ms);
                        }};
  const auto [status, progress] = run(clock);
  ASSERT_TRUE(status) << status.error().message();
  // The start line, the lines at 30 and 60 seconds and the final line. More may come in between,
  // depending on how many waits fit into the delay, so only a minimum is asked for.
  ASSERT_GE(progress.size(), 4u);
  EXPECT_EQ(progress[1], "PROGRESS 0/1 ghidra: Ghidra is analysing the code, 0 min so far");
  EXPECT_EQ(progress[2], "PROGRESS 0/1 ghidra: Ghidra is analysing the code, 1 min so far");
  EXPECT_EQ(progress.back(), "PROGRESS 1/1 ghidra: Ghidra's function list exported");
}

TEST_F(GhidraStage, AProcessLeftHoldingItsOutputNoLongerHoldsTheStage) {
  // The analyser leaves a process behind that holds both of its streams for
  // a minute: the stage goes on once its grace period is over.
  ScopedEnv leave(knob("LEAVE_MS"), "60000");
  const testing::LeftoverEnder leftover(root / "leftover.pid");
  ScopedEnv pid(knob("LEAVE_PID"), platform::path_to_utf8(leftover.pid_file()));
  const auto started = std::chrono::steady_clock::now();
  const auto [status, progress] = run();
  ASSERT_TRUE(status) << status.error().message();
  // The limit lies well below the 60 seconds for which the streams are held, so a stage that
  // waited for them to close would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_EQ(progress.back(), "PROGRESS 1/1 ghidra: Ghidra's function list exported");
  // An assertion, because front() below needs an entry.
  ASSERT_EQ(leftover.ids().size(), 1u);
  EXPECT_TRUE(testing::process_alive(leftover.ids().front())) << "a process Ghidra left is not osprey's to end";
}

TEST_F(GhidraStage, AMissingAnalyserFailsAfterClearingTheOldRun) {
  ASSERT_TRUE(run().first);
  std::filesystem::remove(ghidra / "support" / "analyzeHeadless.bat");
  // With the script changed the earlier run no longer counts as up to date, so the stage has to
  // start the analyser instead of skipping.
  dir.write("work space & more/PS2Recomp/ps2xRecomp/tools/ghidra/ExportPS2Functions.java", "// changed\n");
  const auto [status, progress] = run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(),
            "starting " + platform::path_to_utf8(ghidra / "support" / "analyzeHeadless.bat"));
  EXPECT_EQ(status.error().chain().size(), 2u) << "with the system's error as its cause";
  EXPECT_EQ(progress.size(), 1u) << "the start line only";
  // The first run left both files. They are gone although the analyser never started, so a failed
  // run cannot leave an old list that passes for a current one.
  EXPECT_FALSE(std::filesystem::exists(out / ".osprey-stamp"));
  EXPECT_FALSE(std::filesystem::exists(out / "ghidra-functions.csv"));
}

TEST_F(GhidraStage, AMissingScriptNamesIt) {
  std::filesystem::remove(checkout / "ps2xRecomp" / "tools" / "ghidra" / "ExportPS2Functions.java");
  const auto [status, progress] = run();
  ASSERT_FALSE(status);
  // The failure comes from reading the script, not from a Ghidra run, so the message holds the
  // script's full path and no exit code.
  EXPECT_EQ(status.error().message(),
            "reading " + platform::path_to_utf8(checkout / "ps2xRecomp" / "tools" / "ghidra" / "ExportPS2Functions.java"));
}

}  // namespace
}  // namespace osprey::pipeline
