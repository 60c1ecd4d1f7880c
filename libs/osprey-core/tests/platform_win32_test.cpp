// Behaviour that only Windows has.

#include <gtest/gtest.h>

#include "osprey/core/source_guard.hpp"
#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file_lock.hpp"
#include "osprey/platform/entry_status.hpp"
#include "osprey/platform/folder_listing.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/owned_folder.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/platform/write_file.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/stand_in.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "source_guard_detail.hpp"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace osprey::platform {
namespace {

// A command that cannot be run fails the test here without ending it, since gtest's ASSERT macros
// cannot be used in a function that returns a value. The caller then goes on with a default
// Captured, so its later failures may only echo this one.
testing::Captured run(const Command& command) {
  auto result = testing::run_captured(command);
  EXPECT_TRUE(result) << (result ? "" : result.error().text);
  return result.value_or(testing::Captured{});
}

TEST(Win32Platform, AUnixLinkAsWineShowsItIsALinkThatNothingLooksThrough) {
  // Wine shows a Unix link to a folder as a reparse point without a tag.
  // Only looked at: removing it under wine would remove what it points to.
  const std::filesystem::path fixture = std::string_view(OSPREY_UNIX_LINK_FIXTURE);
  if (fixture.empty()) GTEST_SKIP() << "no Unix link made for this build (only the cross build under wine has one)";
  const std::filesystem::path link = fixture / "link";
  const auto status = entry_status(link);
  // Two layers are checked: the outer result says whether the query worked, the inner one whether
  // there is an entry at all.
  ASSERT_TRUE(status && *status);
  EXPECT_EQ((*status)->type, EntryType::Link);
  const auto listed = list_folder(fixture);
  ASSERT_TRUE(listed) << listed.error().text;
  // The type in the folder's listing must agree with the one given for the path alone.
  const auto entry = std::ranges::find(*listed, std::filesystem::path("link"), &FolderEntry::name);
  ASSERT_NE(entry, listed->end());
  EXPECT_EQ(entry->type, EntryType::Link);

  const OwnedFolder owner(fixture, "test", "test");
  const auto owned = owner.status(link);
  ASSERT_TRUE(owned && *owned);
  EXPECT_EQ((*owned)->type, EntryType::Link);
  // A path that leads through the link is not an error for status: the query succeeds and finds no
  // entry. Listing the link itself does fail, with a not-found error.
  const auto behind = owner.status(link / "inside.txt");
  ASSERT_TRUE(behind);
  EXPECT_FALSE(*behind);
  EXPECT_FALSE(owner.open_file(link / "inside.txt"));
  const auto inside = owner.list_folder(link);
  ASSERT_FALSE(inside);
  EXPECT_TRUE(inside.error().not_found()) << inside.error().text;
  // Read without going through the link, the file is there with its content. The answers above
  // therefore come from the link and not from an absent file.
  EXPECT_EQ(testing::read_file(fixture / "target" / "inside.txt"), "the target's own\n");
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
  // A search with rfind from position 0 can only match at the start, so this tests the prefix.
  // What follows it is the system's own wording and is left open.
  EXPECT_EQ(child.error().text.rfind("CreateProcessW: ", 0), 0u) << child.error().text;
  EXPECT_TRUE(child.error().not_found()) << child.error().text;
}

TEST(Win32Platform, LockViolationIsError33) {
  testing::TempDir dir;
  // Both handles belong to this one process: the lock must hold between two opens of the same file
  // and not only between processes. The first handle has to stay open, or its lock would be gone
  // before the second one tries.
  auto first = FileLock::open(dir / ".lock");
  auto second = FileLock::open(dir / ".lock");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->try_lock());
  auto refused = second->try_lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, 33);
  EXPECT_EQ(refused.error().kind, OsError::Kind::LockViolation);
}

// The error text of a result, or "" for a success.
std::string error_text(const auto& result) { return result ? std::string() : result.error().text; }

TEST(Win32Platform, WholeFilesAreNeverAPipeOrADevice) {
  // The process id keeps the pipe names of test runs going on at the same time apart.
  const std::wstring name = L"\\\\.\\pipe\\osprey-whole-file-" + std::to_wstring(GetCurrentProcessId());
  const std::filesystem::path pipe(name);
  // A pipe opens for reading when its server writes, and for writing when
  // it reads; its type refuses it either way.
  const struct {
    const char* what;
    // Seen from the server's end: with PIPE_ACCESS_OUTBOUND the server writes, so the client under
    // test can read.
    DWORD access;
    // The open is kept as a function because the pipe does not exist yet while this table is
    // built. It must run only after CreateNamedPipeW.
    std::function<std::string()> open;
  } cases[] = {
      {"read", PIPE_ACCESS_OUTBOUND, [&] { return error_text(read_file_bytes(pipe)); }},
      {"create", PIPE_ACCESS_INBOUND, [&] { return error_text(WriteFile::create(pipe)); }},
      {"append", PIPE_ACCESS_INBOUND, [&] { return error_text(WriteFile::append(pipe)); }},
  };
  for (const auto& c : cases) {
    // A fresh pipe each time: one whose client has left takes no other.
    HANDLE server = CreateNamedPipeW(name.c_str(), c.access, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << c.what;
    // The client opens while the server handle is still held. Were the handle closed first, the
    // name would be gone and the open would fail for that reason, not for the file's type.
    const std::string text = c.open();
    CloseHandle(server);
    EXPECT_EQ(text, "not a regular file (os error 87)") << c.what;
  }
  EXPECT_FALSE(read_file_bytes("NUL"));
}

TEST(Win32Platform, EnvironmentNamesIgnoreAsciiCase) {
  Environment env;
  env.set("Path", "a");
  env.set("PATH", "b");
  // The second set replaces the value stored under the other spelling: one entry is left, and it
  // holds "b".
  EXPECT_EQ(env.entries().size(), 1u);
  EXPECT_EQ(env.get("path"), "b");
  env.remove("pAtH");
  EXPECT_TRUE(env.entries().empty());
  // The same rule for this process's real environment. Two lookups are compared, so the test needs
  // no particular value.
  EXPECT_EQ(get_env("path"), get_env("PATH"));
}

TEST(Win32Platform, UnpairedSurrogatesAreNotUnicode) {
  // A hex escape runs on for as long as hex digits follow; the z ends it, which leaves three
  // units: a, a lone high surrogate, z.
  const std::wstring bad = L"a\xD800z";
  EXPECT_EQ(os_to_utf8(bad), std::nullopt);
  // The two conversions differ on purpose-made bad text: os_to_utf8 gives nothing, while
  // path_to_utf8 puts U+FFFD (EF BF BD) in place of the lone surrogate.
  EXPECT_EQ(path_to_utf8(std::filesystem::path(bad)), "a\xEF\xBF\xBDz");
  // A proper pair is one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four
  // bytes in UTF-8.
  EXPECT_EQ(os_to_utf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(Win32Platform, BatchFileRunsThroughCmdExe) {
  testing::TempDir dir;
  // The name has a space and an upper-case extension, so the script must be quoted and recognised
  // whatever its case.
  const auto script = dir.write("echo args.BAT", "@echo off\r\necho first=%1\r\necho second=%2\r\nexit /b 5\r\n");
  Command command;
  command.program = script;
  command.args = {"R&D", "plain"};
  const auto result = run(command);
  EXPECT_EQ(result.code, 5);
  // In a batch file %1 keeps the quotes it was passed with. R&D shows them because a bare & would
  // start a second command; plain needs none and has none.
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
  // A line break would end the command line that cmd.exe reads, so the spawn itself has to fail.
  EXPECT_FALSE(Child::spawn(command));
}

TEST(Win32Platform, RawCommandLineForCmdExe) {
  testing::TempDir dir;
  const auto script = dir.write("setup.cmd", "@echo off\r\necho setup %1\r\n");
  Command command;
  command.program = get_env_path("ComSpec").value();
  command.args = {"/d", "/s", "/c"};
  // The raw text is put after the arguments without further quoting. With /s, cmd.exe drops the
  // first and the last quote, which leaves "...setup.cmd" -no_logo && echo after: the script's
  // path keeps its own quotes and && still works as an operator.
  command.raw_args = "\"\"" + path_to_utf8(script) + "\" -no_logo && echo after\"";
  const auto result = run(command);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.out, "setup -no_logo\r\nafter\r\n");
}

TEST(Win32Platform, GuardRefusesAPathOnAMissingDrive) {
  std::optional<std::string> drive;
  // Takes the first letter whose root cannot be resolved; the loop stops as soon as one is found.
  for (char letter = 'Q'; letter <= 'Y' && !drive; ++letter) {
    const std::string root = std::string(1, letter) + ":\\";
    if (!platform::canonical(path_from_utf8(root))) drive = root;
  }
  if (!drive) GTEST_SKIP() << "every drive letter is in use";
  const auto path = path_from_utf8(*drive + "osprey\\cache");
  const auto result = ensure_outside_source_tree(path);
  // A path that cannot be resolved is a failure and does not count as lying outside the source
  // tree.
  ASSERT_FALSE(result);
  const auto* io = std::get_if<SourceTreeError::Io>(&result.error().detail);
  ASSERT_TRUE(io) << result.error().message();
  EXPECT_EQ(io->path, path);
  EXPECT_EQ(result.error().message(), "cannot resolve " + *drive + "osprey\\cache: " + io->source.text);
}

// The drive form (Z:\x) of a folder, from its canonical \\?\Z:\x form.
std::string drive_form(const std::filesystem::path& folder) {
  std::string text = path_to_utf8(platform::canonical(folder).value());
  // Turns \\?\Z:\x into Z:\x. This holds for a folder on a drive; the canonical form of a share
  // would keep its UNC part.
  if (text.starts_with("\\\\?\\")) text.erase(0, 4);
  return text;
}

std::string slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

TEST(Win32Paths, SplitsEveryRootForm) {
  struct Case {
    std::string path;
    std::string root;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"C:\\Users\\me", "C:\\", {"Users", "me"}},
      {"C:/Users/me/", "C:\\", {"Users", "me"}},
      {"\\\\server\\share\\dir\\f", "\\\\server\\share\\", {"dir", "f"}},
      {"//server/share/dir/f", "\\\\server\\share\\", {"dir", "f"}},
      {"\\\\server/share\\dir/f", "\\\\server\\share\\", {"dir", "f"}},
      {"\\\\server\\share", "\\\\server\\share\\", {}},
      {"\\\\?\\UNC\\server\\share\\dir\\f", "\\\\?\\UNC\\server\\share\\", {"dir", "f"}},
      {"\\\\?\\C:\\dir", "\\\\?\\C:\\", {"dir"}},
      {"\\\\.\\C:\\dir\\f", "\\\\.\\C:\\", {"dir", "f"}},
      {"//./C:/dir", "\\\\.\\C:\\", {"dir"}},
      {"\\\\.\\pipe\\name", "\\\\.\\pipe\\", {"name"}},
      {"\\dir\\f", "\\", {"dir", "f"}},
      {"dir\\f", "", {"dir", "f"}},
  };
  for (const auto& c : cases) {
    const auto split = osprey::detail::split_path(path_from_utf8(c.path));
    // Compared as text, because comparing paths goes by their elements and could pass over a wrong
    // separator.
    EXPECT_EQ(path_to_utf8(split.root), c.root) << c.path;
    std::vector<std::string> names;
    for (const auto& name : split.names) names.push_back(path_to_utf8(name));
    EXPECT_EQ(names, c.names) << c.path;
  }
}

TEST(Win32Paths, AbsoluteInEveryForm) {
  // A path is absolute only if nothing of it depends on the process's state: \x lacks the drive,
  // and C:x starts from the current folder of drive C.
  struct Case {
    const char* path;
    bool absolute;
  };
  const Case cases[] = {
      {"C:\\x", true},          {"C:/x", true},           {"\\\\server\\share\\x", true},
      {"//server/share/x", true}, {"\\\\?\\C:\\x", true},    {"\\\\?\\UNC\\server\\share\\x", true},
      {"\\\\.\\C:\\x", true},      {"\\\\.\\pipe\\x", true},  {"\\x", false},
      {"/x", false},              {"C:x", false},           {"x\\y", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute_path(path_from_utf8(c.path)), c.absolute) << c.path;
}

TEST(Win32Paths, GuardSeesTheMarkerThroughEveryForm) {
  // The folder must lie outside any marked tree, or the plain paths below would be refused too.
  testing::TempDir dir = testing::TempDir::outside_repo();
  dir.write("repo/.osprey-root", "");
  dir.mkdir("plain");
  const std::string base = drive_form(dir.path());
  const auto repo_root = platform::canonical(dir / "repo").value();
  // The last name, new, is never created: the guard has to judge a path that does not exist yet by
  // the folders above it.
  const std::vector<std::string> forms = {
      base + "\\repo\\new",           slashes(base) + "/repo/new",    "\\\\?\\" + base + "\\repo\\new",
      "\\\\.\\" + base + "\\repo\\new",  "//./" + slashes(base) + "/repo/new",
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form);
    const auto refused = ensure_outside_source_tree(path_from_utf8(form));
    ASSERT_FALSE(refused);
    const auto* inside = std::get_if<SourceTreeError::InsideRepo>(&refused.error().detail);
    ASSERT_TRUE(inside) << refused.error().message();
    // The root is reported in its canonical form, whichever form was asked about.
    EXPECT_EQ(inside->root, repo_root);
    std::string outside = form;
    // Swaps the first "repo", so base must not hold that word: Z:\t\repo\new becomes
    // Z:\t\plain\new. That the twin passes shows that the marker decides, not the form.
    outside.replace(outside.find("repo"), 4, "plain");
    EXPECT_TRUE(ensure_outside_source_tree(path_from_utf8(outside))) << outside;
  }
}

TEST(Win32Paths, GuardFailsOnAMissingShare) {
  for (const char* path : {"\\\\osprey-no-such-host\\share\\cache", "//osprey-no-such-host/share/cache",
                           "\\\\?\\UNC\\osprey-no-such-host\\share\\cache"}) {
    SCOPED_TRACE(path);
    const auto result = ensure_outside_source_tree(path_from_utf8(path));
    ASSERT_FALSE(result);
    // Only the kind of error and its path are checked, since the system's text for an unreachable
    // host can vary.
    const auto* io = std::get_if<SourceTreeError::Io>(&result.error().detail);
    ASSERT_TRUE(io) << result.error().message();
    EXPECT_EQ(io->path, path_from_utf8(path));
  }
}

TEST(Win32Platform, ConsoleCodePageAndColourModeAreGivenBack) {
  if (GetConsoleOutputCP() == 0) {
    // A code page of 0 means that there is no console. AllocConsole fails for a process that is
    // still attached to one, hence the detach first.
    FreeConsole();
    AllocConsole();
  }
  if (GetConsoleOutputCP() == 0) GTEST_SKIP() << "no console";
  // Set before init_console_process, as this is the value restore_console must bring back. It
  // differs from UTF-8, so both the switch and the return can be seen.
  ASSERT_TRUE(SetConsoleOutputCP(437));
  init_console_process();
  EXPECT_EQ(GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  restore_console();
  EXPECT_EQ(GetConsoleOutputCP(), 437u);

  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD before = 0;
  if (!GetConsoleMode(err, &before)) GTEST_SKIP() << "standard error is not the console";
  // Cleared first, so that the mode has a known state to go back to.
  ASSERT_TRUE(SetConsoleMode(err, before & ~DWORD{ENABLE_VIRTUAL_TERMINAL_PROCESSING}));
  const bool shown = prepare_stderr_colour();
  DWORD during = 0;
  ASSERT_TRUE(GetConsoleMode(err, &during));
  // Colour is only promised where the console took the mode.
  EXPECT_EQ(shown, (during & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0);
  // The second restore in this process: it must still work after the first and now give back the
  // mode of standard error.
  restore_console();
  DWORD after = 0;
  ASSERT_TRUE(GetConsoleMode(err, &after));
  EXPECT_EQ(after & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
}

}  // namespace
}  // namespace osprey::platform
