// The PC checks: written by `doctor`'s writer, read back by the launcher's
// reader.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/reports.hpp"
#include "doctor.hpp"
#include "known_game_program.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "settings/config.hpp"

namespace osprey {
namespace {

using cli::CheckState;

/// The state as the checks' JSON names it.
std::string state_text(CheckState state) {
  // Without a default label, compilers that check enum switches can warn when a new state has no
  // text here.
  switch (state) {
    case CheckState::Ok: return "ok";
    case CheckState::Warn: return "warn";
    case CheckState::Error: return "error";
  }
  return "?";
}

// Sends the checks through the writer and the reader and compares them field by field, in the
// order written.
void expect_read_back(const std::vector<cli::Check>& written) {
  auto read = launcher::parse_checks(cli::checks_json(written));
  ASSERT_TRUE(read) << launcher::one_line(read.error());
  // Must end the helper on a mismatch, as the loop indexes both lists by the same `i`.
  ASSERT_EQ(read->size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i].id);
    EXPECT_EQ((*read)[i].id, written[i].id);
    EXPECT_EQ((*read)[i].title, written[i].title);
    EXPECT_EQ((*read)[i].state, state_text(written[i].state));
    EXPECT_EQ((*read)[i].detail, written[i].detail);
    EXPECT_EQ((*read)[i].needed_for, written[i].needed_for);
  }
}

// The four entries cover the three states and the needs "both", "prepare" and "run" between them.
TEST(PcChecksFormat, EveryStateAndNeedTheLauncherReadsBack) {
  // Details carry paths, quotes, line breaks and text in any script.
  expect_read_back({
      {"disc", "Manhunt disc image", CheckState::Ok, "Manhunt (USA, SLUS_208.27, disc 1.02)", "both"},
      {"space", "Free space for the recompile", CheckState::Warn,
       "could not read the free space of \\\\?\\UNC\\server\\share\\cache", "prepare"},
      {"cmake", "CMake and Ninja", CheckState::Error,
       "Visual Studio's CMake tools are missing. In the Visual Studio Installer, add \"C++ CMake tools for "
       "Windows\".",
       "prepare"},
      {"build", "Recompiled game", CheckState::Error, "C:\\Users\\J\xC3\xB6rg\\cache\nline\ttab", "run"},
  });
}

// The states and details depend on the machine, so the test asks only that they survive the trip,
// not what they are.
TEST(PcChecksFormat, TheEightChecksOfThisPcTheLauncherReadsBack) {
  const osprey::testing::TempDir dir;
  const std::vector<iso::KnownGame> games{cli::testing::test_known_game()};
  const std::vector<cli::Check> checks = cli::doctor_checks(std::nullopt, dir / "cache", games);
  // A check added to or dropped from doctor_checks has to change this number too.
  ASSERT_EQ(checks.size(), 8u);
  expect_read_back(checks);
}

}  // namespace
}  // namespace osprey
