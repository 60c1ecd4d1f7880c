/*
 * Checks the parts of the Ghidra stage that can be tested without starting a process: the loop
 * that waits for the analyser, the command line, and the texts for exit codes and stamps. In the
 * wait tests a lambda plays the process: an empty optional means it is still running, a number is
 * its exit code, and an error is a failed poll. FakeClock supplies time to the loop so that
 * minutes pass at once, and captured() collects the progress lines printed meanwhile. The
 * remaining tests compare complete results with fixed expectations.
 */
#include "osprey/pipeline/ghidra.hpp"

#include <gtest/gtest.h>

#include "osprey/core/absolute_path.hpp"
#include "osprey/core/source_guard.hpp"
#include "osprey/pipeline/exit_status.hpp"
#include "osprey/platform/env.hpp"

namespace osprey::pipeline {
namespace {

using namespace std::chrono_literals;

/// A clock that moves only when the loop waits: each wait moves it by a
/// step and then asks for the exit without waiting.
struct FakeClock {
  // Where time starts does not matter to the tests; they rely on how far it has moved since the
  // loop began.
  std::chrono::steady_clock::time_point time{};
  std::chrono::milliseconds step = 1000ms;

  // The returned functions point to this object, so it has to outlive the WaitClock and stay where
  // it is.
  WaitClock clock() {
    return {[this] { return time; },
            [this](const ExitWait& exited, std::chrono::milliseconds) {
              // Time moves before the question is asked, so an exit found by the first wait is
              // already one step late.
              time += step;
              return exited(0ms);
            }};
  }
};

// Returns what run prints, without carriage returns, so the expectations hold on Windows too.
// GoogleTest allows one capture of standard output at a time, so calls must not be nested.
std::string captured(const std::function<void()>& run) {
  ::testing::internal::CaptureStdout();
  run();
  std::string out = ::testing::internal::GetCapturedStdout();
  std::erase(out, '\r');
  return out;
}

TEST(GhidraWait, PrintsEveryHalfMinute) {
  FakeClock fake;
  int polls = 0;
  platform::OsResult<int> code = 0;
  const std::string out = captured([&] {
    code = wait_for_exit([&](std::chrono::milliseconds) -> platform::OsResult<std::optional<int>> {
      // The first 95 polls find the process running, which with one-second steps takes the clock
      // past 90 seconds but not to 120.
      if (++polls > 95) return 7;
      return std::nullopt;
    }, fake.clock());
  });
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 7);
  // Lines are due at 30, 60 and 90 seconds. Minutes are rounded down, so 90 seconds still reads as
  // 1.
  EXPECT_EQ(out,
            "PROGRESS 0/1 ghidra: Ghidra is analysing the code, 0 min so far\n"
            "PROGRESS 0/1 ghidra: Ghidra is analysing the code, 1 min so far\n"
            "PROGRESS 0/1 ghidra: Ghidra is analysing the code, 1 min so far\n");
}

TEST(GhidraWait, AsksForTheExitWithTheWholeSecond) {
  // The system clock hands the loop's interval to the wait itself, which
  // ends as soon as the analyser does.
  std::vector<std::chrono::milliseconds> asked;
  const auto code = wait_for_exit([&](std::chrono::milliseconds limit) -> platform::OsResult<std::optional<int>> {
    asked.push_back(limit);
    // The limit is recorded first, so the third poll is the one that ends the loop. The lambda
    // answers at once, so no real seconds pass.
    if (asked.size() == 3) return 0;
    return std::nullopt;
  }, WaitClock::system());
  ASSERT_TRUE(code);
  EXPECT_EQ(asked, std::vector<std::chrono::milliseconds>(3, 1000ms));
}

TEST(GhidraWait, SkippedMultiplesAndAClockGoingBackPrintNothing) {
  FakeClock fake;
  fake.step = 7000ms;  // polls at 7, 14, ... 63 s: only 0 mod 30 counts, and 35 s never is
  int polls = 0;
  const std::string out = captured([&] {
    (void)wait_for_exit([&](std::chrono::milliseconds) -> platform::OsResult<std::optional<int>> {
      // Steps of 7 seconds jump from 28 to 35 and from 56 to 63, and would first meet a multiple
      // of 30 at 210 seconds.
      if (++polls > 9) return 0;
      return std::nullopt;
    }, fake.clock());
  });
  EXPECT_EQ(out, "");

  FakeClock back;
  back.step = -1000ms;
  polls = 0;
  EXPECT_EQ(captured([&] {
              (void)wait_for_exit([&](std::chrono::milliseconds) -> platform::OsResult<std::optional<int>> {
                // Forty steps back pass -30 seconds, which also divides by 30 without remainder,
                // and still nothing may be printed.
                if (++polls > 40) return 0;
                return std::nullopt;
              }, back.clock());
            }),
            "");
}

TEST(GhidraWait, AFailedPollIsReturned) {
  FakeClock fake;
  // Every poll fails, so a loop that tried again after an error would never return.
  const auto code = wait_for_exit([](std::chrono::milliseconds) -> platform::OsResult<std::optional<int>> {
    return std::unexpected(platform::OsError{platform::OsError::Kind::Other, 5, "denied"});
  }, fake.clock());
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().text, "denied");
}

TEST(GhidraCommand, ArgumentsInOrderWithPathsMadeAbsolute) {
  // Relative folders, as relative cache and tool variables give them: Ghidra
  // gets them joined to osprey's working folder.
  const auto command = ghidra_command("G", "disc/SLUS_208.27", "scripts", "out");
  EXPECT_EQ(command.program, absolute_path("G") / "support" / "analyzeHeadless.bat");
  EXPECT_TRUE(is_absolute_path(command.program));
  // Expected paths go through absolute_path as well, because the result depends on the folder the
  // test runs in. The project name, the processor and the script's name are not paths to resolve
  // and stay as they are.
  const auto p = [](const std::filesystem::path& path) { return platform::path_to_utf8(absolute_path(path)); };
  const std::filesystem::path out = "out";
  EXPECT_EQ(command.args, (std::vector<std::string>{
                              p(out / "project"), "osprey", "-import", p("disc/SLUS_208.27"), "-overwrite", "-processor",
                              "r5900:LE:32:default", "-analysisTimeoutPerFile", "14400", "-scriptPath", p("scripts"),
                              "-postScript", "ExportPS2Functions.java", p(out / "ghidra-config.toml"),
                              p(out / "ghidra-functions.csv"), "-log", p(out / "ghidra.log"), "-scriptlog",
                              p(out / "ghidra-script.log")}));
  EXPECT_FALSE(command.env) << "the environment is inherited";
  EXPECT_FALSE(command.cwd) << "no working folder is set";
}

TEST(ExitStatus, DecimalOrHexadecimalWhenTheTopBitIsSet) {
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  EXPECT_EQ(exit_status_text(3), "exit code: 3");
  EXPECT_EQ(exit_status_text(0x7FFFFFFF), "exit code: 2147483647");
  // As an int this value is negative; the text shows its 32 bits as an unsigned hexadecimal
  // number.
  EXPECT_EQ(exit_status_text(static_cast<int>(0xC0000005u)), "exit code: 0xc0000005");
  EXPECT_EQ(exit_status_text(-1), "exit code: 0xffffffff");
}

// One line for each input that decides whether the stage runs again: the ELF, the install's path
// and the script.
TEST(GhidraStamp, Text) {
  EXPECT_EQ(ghidra_stamp_text("ab12", "C:/tools/ghidra_12.1_PUBLIC", "cd34"),
            "elf ab12\nghidra C:/tools/ghidra_12.1_PUBLIC\nscript cd34\n");
}

}  // namespace
}  // namespace osprey::pipeline
