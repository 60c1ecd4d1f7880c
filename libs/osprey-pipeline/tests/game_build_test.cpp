#include "osprey/pipeline/game_build.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "osprey/core/line_assembler.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/stand_in.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

using osprey::testing::TempDir;
// The first factor is unsigned long long, so the product and its multiples are computed in 64
// bits; 64 GiB would overflow 32.
constexpr std::uint64_t GIB = 1024ull * 1024 * 1024;

TEST(ParseSetOutput, NamesAndValuesOfTheSetListing) {
  const auto env = parse_set_output(
      "PATH=C:\\VS\\bin;C:\\Windows\r\n"
      "=C:=C:\\work\r\n"                  // an empty name
      "no equals sign here\r\n"
      "INCLUDE=a=b\r\n"                   // the value keeps later equals signs
      "VCToolsInstallDir=C:\\VS\\VC\\\n"
      "INCLUDE=second\n"                  // a name seen again replaces the value
      "EMPTY=\n"
      "last=no line feed");
  // Comparing the whole result also proves that the line with an empty name and the line without
  // an equals sign left no entry. The carriage returns are gone, while the backslash that ends a
  // value stays.
  EXPECT_EQ(env, (VsEnvironment{{"EMPTY", ""},
                                {"INCLUDE", "second"},
                                {"PATH", "C:\\VS\\bin;C:\\Windows"},
                                {"VCToolsInstallDir", "C:\\VS\\VC\\"},
                                {"last", "no line feed"}}));
}

// Windows ignores case in variable names, so the spelling must not matter. Another VCTools
// variable does not count as proof that the tools are set up.
TEST(SetsUpCppTools, VcToolsInstallDirInAnyCase) {
  EXPECT_TRUE(sets_up_cpp_tools({{"vctoolsinstalldir", "x"}}));
  EXPECT_TRUE(sets_up_cpp_tools({{"VCTOOLSINSTALLDIR", "x"}}));
  EXPECT_FALSE(sets_up_cpp_tools({{"VCToolsVersion", "x"}, {"PATH", "x"}}));
}

// The smaller of the two limits wins: 8 processors get 6 jobs with 16 GiB but all 8 with 32 GiB,
// and with 12 GiB both 16 and 64 processors get 4. A processor count of zero or none gives 4,
// unknown memory sets no limit, and the result does not drop below 1 even with 1 GiB.
TEST(JobCount, ProcessorsCappedByMemory) {
  const struct {
    std::optional<unsigned> processors;
    std::optional<std::uint64_t> memory;
    std::uint64_t jobs;
  } cases[] = {
      {8, 16 * GIB, 6},  {8, 32 * GIB, 8},  {16, 8 * GIB, 3},        {8, 4 * GIB, 1},
      {2, 1 * GIB, 1},   {16, 12 * GIB, 4}, {64, 12 * GIB, 4},       {8, std::nullopt, 8},
      {0, std::nullopt, 4}, {std::nullopt, 64 * GIB, 4}, {1, 64 * GIB, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(job_count(c.processors, c.memory), c.jobs)
        << c.processors.value_or(0) << " processors, " << c.memory.value_or(0) / GIB << " GiB";
  }
}

// The bracket must be the first character and hold exactly two unsigned numbers. Spaces and a plus
// sign around them are accepted, a minus sign is not. A total of 0 is passed on as it is, so a
// caller that divides by it has to check first.
TEST(NinjaStatus, OnlyBracketsWithTwoNumbers) {
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  const struct {
    const char* line;
    std::optional<Pair> status;
  } cases[] = {
      {"[3/120] Building CXX object runner/main.cpp.obj", Pair{3, 120}},
      {"[ 3 / 120 ] Building", Pair{3, 120}},
      {"[+3/+120]", Pair{3, 120}},
      {"[0/0] nothing", Pair{0, 0}},
      {"[18446744073709551615/1]", Pair{UINT64_MAX, 1}},
      {"[18446744073709551616/1]", std::nullopt},  // does not fit in 64 bits
      {"[3/120 Building", std::nullopt},
      {" [3/120] Building", std::nullopt},
      {"[3/x] Building", std::nullopt},
      {"[3/120/7] Building", std::nullopt},
      {"[-3/120]", std::nullopt},
      {"[3/]", std::nullopt},
      {"ninja: no work to do.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ninja_status(c.line), c.status) << c.line;
}

TEST(BuildOutputHandler, CapsALongLineAndKeepsFollowingNinja) {
  // A status line that goes on for 4 MiB, then one that is not UTF-8.
  platform::Command command;
  command.program = osprey::testing::stand_in_program();
  command.args = {"out", "[3/120] compiling a.cpp ", "flat", "4096", "outln", "", "outhex", "5b342f3132305d20e90a"};
  // Leaves stdout as the program's only output that can reach the handler.
  command.err = platform::Stdio::Null;
  const TempDir dir;
  auto log = SharedLog::create(dir / "build.log");
  ASSERT_TRUE(log) << log.error().text;
  ::testing::internal::CaptureStdout();
  {
    // The run lives in its own block, so it is gone, along with the handler it was given, before
    // the output and the log are examined.
    auto run = ProgramRun::start(command, {.on_line = build_output_handler(*log, true)});
    ASSERT_TRUE(run) << run.error().text;
    ASSERT_TRUE(run->finish());
  }
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Lets go of the log before its file is read below.
  log->reset();

  const std::string head = "[3/120] compiling a.cpp ";
  // The cap counts the status text too: head is 24 bytes, so MAX_LINE_BYTES - 24 of the x
  // characters are kept and the cut mark comes on top. The byte that is not valid UTF-8 becomes
  // U+FFFD, written here as its three bytes.
  EXPECT_EQ(osprey::testing::read_file(dir / "build.log"), head + std::string(MAX_LINE_BYTES - head.size(), 'x') + std::string(LINE_CUT_MARK) +
                           "\n[4/120] \xEF\xBF\xBD\n");
  // The cut line gives exactly one progress line, and the status after it is still recognised.
  EXPECT_EQ(osprey::testing::lines_of(printed),
            (std::vector<std::string>{"PROGRESS 3/120 build: compiling 3 of 120", "PROGRESS 4/120 build: compiling 4 of 120"}));
}

// The replacement works on the text of the path and gives the same result on every system. On
// POSIX a backslash is an ordinary character in a file name, so the standard library's generic
// form would leave it in place.
TEST(ForwardSlashes, EveryBackslash) {
  EXPECT_EQ(forward_slashes(platform::path_from_utf8("C:\\cache\\SLUS_208.27\\stage")), "C:/cache/SLUS_208.27/stage");
  EXPECT_EQ(forward_slashes(platform::path_from_utf8("\\\\?\\UNC\\server\\share\\deps")), "//?/UNC/server/share/deps");
  EXPECT_EQ(forward_slashes(platform::path_from_utf8("/already/forward")), "/already/forward");
}

TEST(CommandWithEnv, AddsTheVariablesToTheInheritedEnvironment) {
  const auto inherited = platform::Environment::current().entries().size();
  const auto command = command_with_env("cmake.exe", {{"OSPREY_TEST_VS_VAR", "1"}, {"VCToolsInstallDir", "C:\\VC\\"}});
  ASSERT_TRUE(command.env);
  EXPECT_EQ(command.program, std::filesystem::path("cmake.exe"));
  EXPECT_EQ(command.env->get("OSPREY_TEST_VS_VAR"), "1");
  EXPECT_EQ(command.env->get("VCToolsInstallDir"), "C:\\VC\\");
  // The sum shows that the inherited entries are kept and two are added. It relies on neither name
  // being set in the environment of the test itself.
  EXPECT_EQ(command.env->entries().size(), inherited + 2);
}

// The vs folder is never created, so the script cannot be found. The exact match on stdout shows
// that the first progress line comes before this check and that configuring is never announced.
TEST(BuildGame, MissingVsDevCmdFails) {
  const TempDir dir;
  const GameWorkspace workspace = workspace_paths(dir.path(), "SLUS_208.27");
  ::testing::internal::CaptureStdout();
  const GameBuildTools tools{dir / "vs", dir / "vswhere.exe", dir / "host"};
  auto built = build_game_with([&] { return Result<GameBuildTools>(tools); }, workspace, dir / "deps");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "PROGRESS 0/1 build: loading the Visual Studio C++ environment\n");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message(),
            platform::path_to_utf8(dir / "vs" / "Common7" / "Tools" / "VsDevCmd.bat") + " is missing");
}

TEST(BuildGame, ToolSearchFailureIsReturnedUnchanged) {
  const TempDir dir;
  ::testing::internal::CaptureStdout();
  auto built = build_game_with([] { return Result<GameBuildTools>(fail("no Visual Studio with the C++ tools")); },
                               workspace_paths(dir.path(), "SLUS_208.27"), dir / "deps");
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(built);
  // A chain of one entry means that the step passes the error on without adding a message of its
  // own around it.
  EXPECT_EQ(built.error().chain(), std::vector<std::string>{"no Visual Studio with the C++ tools"});
}

}  // namespace
}  // namespace osprey::pipeline
