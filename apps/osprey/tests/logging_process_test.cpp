// Whole-process tests of the logging set-up, through `osprey --version`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey_process.hpp"

namespace osprey::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using osprey::testing::read_file;
using osprey::testing::TempDir;
using testing::lines_of;
using testing::run_osprey;

using Vars = std::vector<std::pair<std::string, std::string>>;

// Used with regex_match, which must consume the whole text, so a match proves the output is this
// one line and nothing before or after it. The pattern includes the final newline; a line taken
// from lines_of needs it added back.
const std::regex BUILD_LINE(
    R"([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z  INFO osprey: osprey build build="OSPREY-BUILD-ID:dev;"\n)");

std::string text(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

TEST(LoggingProcess, FilterComesFromOspreyLogElseTheGenericVariable) {
  struct Case {
    Vars vars;
    bool logged;
  };
  // An OSPREY_LOG that is set decides alone, even when empty or unparsable. In the third row
  // "osprey=loud" does not parse, yet LOG_FILTER's "warn" is not consulted: the info default
  // applies and the line is logged. In the last row the directive names only osprey_pipeline, so
  // the osprey target stays silent.
  const std::vector<Case> cases = {
      {{}, true},
      {{{"OSPREY_LOG", ""}}, false},
      {{{"OSPREY_LOG", "osprey=loud"}, {"LOG_FILTER", "warn"}}, true},
      {{{"LOG_FILTER", "warn"}}, false},
      {{{"LOG_FILTER", ""}}, false},
      {{{"OSPREY_LOG", "warn"}, {"LOG_FILTER", "info"}}, false},
      {{{"OSPREY_LOG", "error,osprey=info"}}, true},
      {{{"OSPREY_LOG", "info,osprey=off"}}, false},
      {{{"OSPREY_LOG", "osprey_pipeline=trace"}}, false},
  };
  for (auto c : cases) {
    // The loop copies each case so that this can be appended; with colour on, the escape codes
    // around INFO would keep BUILD_LINE from matching.
    c.vars.emplace_back("NO_COLOR", "1");
    const auto run = run_osprey({"--version"}, c.vars);
    EXPECT_EQ(run.code, 0);
    if (c.logged) {
      EXPECT_TRUE(std::regex_match(run.err, BUILD_LINE)) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST(LoggingProcess, ColourWrapsOnlyTheLevelWordUnlessNoColor) {
  // An empty NO_COLOR counts as unset, so both environments must give coloured output.
  for (const Vars& vars : {Vars{}, Vars{{"NO_COLOR", ""}}}) {
    const auto run = run_osprey({"--version"}, vars);
    EXPECT_THAT(run.err, HasSubstr("Z  \x1b[32mINFO\x1b[0m osprey: osprey build"));
    // The first token is still the timestamp: a digit first, "Z" last.
    ASSERT_FALSE(run.err.empty());
    EXPECT_TRUE(run.err[0] >= '0' && run.err[0] <= '9');
    EXPECT_EQ(run.err[run.err.find(' ') - 1], 'Z');
  }
  const auto plain = run_osprey({"--version"}, {{"NO_COLOR", "1"}});
  EXPECT_EQ(plain.err.find('\x1b'), std::string::npos);
}

TEST(LoggingProcess, UnusableLogFileIsReportedAndStderrKept) {
  const TempDir inside;  // in the repository's build folder
  const TempDir outside = TempDir::outside_repo();
  const auto refused = inside / "osprey.log";
  struct Case {
    std::string value;
    std::string reason_start;
  };
  // The last row leaves the reason empty because its text comes from the operating system;
  // StartsWith then checks only up to the colon after the path.
  std::vector<Case> cases = {
      {"logs/osprey.log", "expected an absolute log path, continuing with stderr"},
      {text(refused), "refusing to use " + text(refused) + " for game-derived data: it is inside the osprey source tree"},
      {text(outside / "missing" / "osprey.log"), ""},
  };
  // A FIFO would hold the run at the open for ever, and a link would have
  // its target emptied.
  const auto target = outside.write("target.log", "kept");
  for (const auto& entry : osprey::testing::refused_entries()) {
    // The three rows above make the first name "3.log", and the number grows with each case added.
    // An entry whose make returns false adds no case.
    const auto path = outside / fmt::format("{}.log", cases.size());
    if (entry.make(path, target)) cases.push_back({text(path), std::string(entry.refusal)});
  }
  for (const auto& c : cases) {
    const auto run = run_osprey({"--version"}, {{"NO_COLOR", "1"}, {"OSPREY_LOG_FILE", c.value}});
    EXPECT_EQ(run.code, 0);
    const auto lines = lines_of(run.err);
    // One line for the complaint and one for the build message. The assertion stops the test here,
    // before lines[1] could be read out of range.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_THAT(lines[0], StartsWith("logging: cannot open " + c.value + ": " + c.reason_start));
    EXPECT_THAT(lines[0], ::testing::EndsWith(", continuing with stderr"));
    EXPECT_TRUE(std::regex_match(lines[1] + "\n", BUILD_LINE)) << lines[1];
  }
  // Checked after every run: the refused path was not created, and the file behind the link still
  // has its text.
  EXPECT_FALSE(std::filesystem::exists(refused));
  EXPECT_EQ(read_file(target), "kept");
}

TEST(LoggingProcess, LogFileIsEmptiedAndGetsEveryLine) {
  const TempDir outside = TempDir::outside_repo();
  const auto path = outside.write("osprey.log", "lines of an older run\n");
  const auto run = run_osprey({"--version"}, {{"NO_COLOR", "1"}, {"OSPREY_LOG_FILE", text(path)}});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "osprey 0.1.0\n");
  // With a usable log file the build line goes there instead of to stderr, not to both.
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::regex_match(read_file(path), BUILD_LINE)) << read_file(path);

  // Colour follows NO_COLOR in the file too.
  const auto coloured = run_osprey({"--version"}, {{"OSPREY_LOG_FILE", text(path)}});
  EXPECT_EQ(coloured.err, "");
  EXPECT_THAT(read_file(path), HasSubstr("\x1b[32mINFO\x1b[0m"));
  // The file already held the first run's line, so a count of one shows that the second run
  // emptied it rather than appending.
  EXPECT_EQ(lines_of(read_file(path)).size(), 1u);
}

}  // namespace
}  // namespace osprey::cli
