// Behaviour that only Windows has.

#include <gtest/gtest.h>

#include "osprey/core/source_guard.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file_lock.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/testing/stand_in.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

std::string read_all(std::optional<PipeReader> pipe) {
  std::string text;
  char buffer[4096];
  while (pipe) {
    auto n = pipe->read(buffer);
    if (!n || *n == 0) break;
    text.append(buffer, *n);
  }
  return text;
}

struct Output {
  int code = -1;
  std::string out;
};

Output run(const Command& command) {
  auto child = Child::spawn(command);
  EXPECT_TRUE(child) << (child ? "" : child.error().text);
  if (!child) return {};
  Output result;
  child->take_stderr().reset();
  result.out = read_all(child->take_stdout());
  result.code = child->wait().value_or(-1);
  return result;
}

TEST(Win32Platform, CanonicalIsTheExtendedForm) {
  testing::TempDir dir;
  const auto resolved = platform::canonical(dir.path());
  ASSERT_TRUE(resolved) << resolved.error().text;
  EXPECT_EQ(resolved->native().substr(0, 4), L"\\\\?\\") << path_to_utf8(*resolved);
  EXPECT_EQ(platform::canonical(*resolved).value(), *resolved);
}

TEST(Win32Platform, SpawnFailureNamesTheCall) {
  testing::TempDir dir;
  Command missing;
  missing.program = dir / "no-such-program.exe";
  auto child = Child::spawn(missing);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().text.rfind("CreateProcessW: ", 0), 0u) << child.error().text;
  EXPECT_TRUE(child.error().not_found()) << child.error().text;
}

TEST(Win32Platform, LockViolationIsError33) {
  testing::TempDir dir;
  auto first = FileLock::open(dir / ".lock");
  auto second = FileLock::open(dir / ".lock");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->try_lock());
  auto refused = second->try_lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, 33);
  EXPECT_EQ(refused.error().kind, OsError::Kind::LockViolation);
}

TEST(Win32Platform, EnvironmentNamesIgnoreAsciiCase) {
  Environment env;
  env.set("Path", "a");
  env.set("PATH", "b");
  EXPECT_EQ(env.entries().size(), 1u);
  EXPECT_EQ(env.get("path"), "b");
  env.remove("pAtH");
  EXPECT_TRUE(env.entries().empty());
  EXPECT_EQ(get_env("path"), get_env("PATH"));
}

TEST(Win32Platform, UnpairedSurrogatesAreNotUnicode) {
  const std::wstring bad = L"a\xD800z";
  EXPECT_EQ(os_to_utf8(bad), std::nullopt);
  EXPECT_EQ(path_to_utf8(std::filesystem::path(bad)), "a\xEF\xBF\xBDz");
  EXPECT_EQ(os_to_utf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(Win32Platform, BatchFileRunsThroughCmdExe) {
  testing::TempDir dir;
  const auto script = dir.write("echo args.BAT", "@echo off\r\necho first=%1\r\necho second=%2\r\nexit /b 5\r\n");
  Command command;
  command.program = script;
  command.args = {"R&D", "plain"};
  const auto result = run(command);
  EXPECT_EQ(result.code, 5);
  EXPECT_EQ(result.out, "first=\"R&D\"\r\nsecond=plain\r\n");
}

TEST(Win32Platform, BatchArgumentsReachTheProgramIntact) {
  // cmd.exe's operators in an argument stay text; %* hands them on.
  testing::TempDir dir;
  const auto script = dir.write("pass.cmd", "@\"" + path_to_utf8(testing::stand_in_program()) + "\" args %*\r\n");
  const std::vector<std::string> args = {"R&D", "a b", "x^y", "(p)", "a|b", "<in>", "", "C:\\dir\\", "semi;colon"};
  Command command;
  command.program = script;
  command.args = {"R&D", "a b", "x^y", "(p)", "a|b", "<in>", "", "C:\\dir\\", "semi;colon"};
  const auto result = run(command);
  EXPECT_EQ(result.code, 0);
  std::string expected;
  for (const auto& arg : args) expected += arg + "\n";
  EXPECT_EQ(result.out, expected);
}

TEST(Win32Platform, BatchArgumentWithLineBreakIsRefused) {
  testing::TempDir dir;
  Command command;
  command.program = dir.write("x.bat", "@echo off\r\n");
  command.args = {"two\nlines"};
  EXPECT_FALSE(Child::spawn(command));
}

TEST(Win32Platform, RawCommandLineForCmdExe) {
  testing::TempDir dir;
  const auto script = dir.write("setup.cmd", "@echo off\r\necho setup %1\r\n");
  Command command;
  command.program = get_env_path("ComSpec").value();
  command.args = {"/d", "/s", "/c"};
  command.raw_args = "\"\"" + path_to_utf8(script) + "\" -no_logo && echo after\"";
  const auto result = run(command);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "setup -no_logo\r\nafter\r\n");
}

TEST(Win32Platform, GuardRefusesAPathOnAMissingDrive) {
  std::optional<std::string> drive;
  for (char letter = 'Q'; letter <= 'Y' && !drive; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (!platform::canonical(path_from_utf8(root))) drive = root;
  }
  if (!drive) GTEST_SKIP() << "every drive letter is in use";
  const auto path = path_from_utf8(*drive + "osprey\\cache");
  const auto result = ensure_outside_source_tree(path);
  ASSERT_FALSE(result);
  const auto* io = std::get_if<SourceTreeError::Io>(&result.error().detail);
  ASSERT_TRUE(io) << result.error().message();
  EXPECT_EQ(io->path, path);
  EXPECT_EQ(result.error().message(), "cannot resolve " + *drive + "osprey\\cache: " + io->source.text);
}

}  // namespace
}  // namespace osprey::platform
