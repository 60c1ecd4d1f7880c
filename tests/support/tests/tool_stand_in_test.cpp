// The tool stand-in: role by file name, the knobs every role has, the batch
// wrapper (run through cmd.exe on Windows) and the vswhere role.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey/testing/toolchain_trees.hpp"

namespace osprey::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Must equal `QUERY` of the vswhere role in content, count and order: the role compares the whole
// list and answers any difference with exit code 87.
const std::vector<std::string> VSWHERE_QUERY = {
    "-latest",   "-products", "*", "-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
    "-property", "installationPath", "-utf8"};

using Vars = std::vector<std::pair<std::string, std::string>>;

// Runs a program and returns its output and exit code. `vars` are laid over the current
// environment in the child's copy only, so a knob set for one run doesn't reach the next.
Captured run(const fs::path& program, std::vector<std::string> args, const Vars& vars = {}) {
  platform::Command command;
  command.program = program;
  command.args = std::move(args);
  platform::Environment env = platform::Environment::current();
  for (const auto& [name, value] : vars) env.set(name, value);
  command.env = std::move(env);
  auto result = run_captured(command);
  // A program that can't be started is recorded as a test failure here, and the caller goes on
  // with an empty `Captured` instead of reading a missing value.
  EXPECT_TRUE(result) << (result ? "" : result.error().text);
  return result.value_or(Captured{});
}

std::string text(const fs::path& path) { return platform::path_to_utf8(path); }

// A knob's variable is `STANDIN_`, the role in upper case, an underscore and the knob; underscores
// within the role stay, as in `ps2_recomp`.
TEST(ToolStandIn, KnobNames) {
  EXPECT_EQ(stand_in_knob("vswhere", "EXIT"), "STANDIN_VSWHERE_EXIT");
  EXPECT_EQ(stand_in_knob("ps2_recomp", "STDOUT"), "STANDIN_PS2_RECOMP_STDOUT");
  EXPECT_EQ(stand_in_knob("analyzeheadless", "DELAY_MS"), "STANDIN_ANALYZEHEADLESS_DELAY_MS");
}

TEST(ToolStandIn, TheFileNamePicksTheRoleIgnoringCase) {
  TempDir dir;
  for (const char* name : {"vswhere.exe", "VSWhere.EXE"}) {
    const auto exe = install_stand_in(dir / name / name);
    // Both spellings read the same `STANDIN_VSWHERE_` variable, since the prefix follows the role
    // and not the file name's case.
    const auto out = run(exe, VSWHERE_QUERY, {{"STANDIN_VSWHERE_INSTALLATION", "C:\\VS"}});
    EXPECT_EQ(out.code, 0) << name << out.err;
    // The CRLF must arrive unchanged: a stream in Windows text mode would turn it into `\r\r\n`.
    EXPECT_EQ(out.out, "C:\\VS\r\n") << name;
  }
}

TEST(ToolStandIn, AnUnknownNameFailsAndListsTheRoles) {
  TempDir dir;
  const auto out = run(install_stand_in(dir / "no-such-tool.exe"), {});
  // 99 means that no role was found, which keeps it apart from the 87 a role returns for arguments
  // it refuses.
  EXPECT_EQ(out.code, 99);
  EXPECT_THAT(out.err, HasSubstr("no role named \"no-such-tool\""));
  EXPECT_THAT(out.err, HasSubstr("vswhere"));
  // Under its own name it plays nothing either.
  EXPECT_EQ(run(tool_stand_in_program(), {}).code, 99);
}

TEST(ToolStandIn, CommonKnobs) {
  TempDir dir;
  const auto exe = install_stand_in(dir / "vswhere.exe");
  const auto log = dir / "args.log";
  // These arguments aren't the vswhere query, so the role itself would return 87. It still runs
  // and complains, but the `EXIT` knob decides the final code, 5.
  const auto out = run(exe, {"one", "two words"},
                       {{"STANDIN_VSWHERE_ARGS_LOG", text(log)},
                        {"STANDIN_VSWHERE_STDOUT", "first\n"},
                        {"STANDIN_VSWHERE_STDERR", "warning\n"},
                        {"STANDIN_VSWHERE_STDOUT_LINES", "3"},
                        {"STANDIN_VSWHERE_EXIT", "5"}});
  EXPECT_EQ(out.code, 5);
  // The `STDOUT` text comes first and the numbered lines follow, counted from 1. The role adds
  // nothing here because it has refused its arguments.
  EXPECT_EQ(out.out, "first\nstand-in output line 1\nstand-in output line 2\nstand-in output line 3\n");
  // The role's own complaint about its arguments follows the knob's text.
  EXPECT_THAT(out.err, ::testing::StartsWith("warning\nvswhere stand-in: unexpected arguments: [one] [two words]"));
  auto cwd = platform::current_dir();
  ASSERT_TRUE(cwd);
  // The log holds one argument per line, so `two words` on a single line proves it wasn't split,
  // and `end` shows that the list is complete.
  EXPECT_EQ(read_file(log), "cwd=" + text(*cwd) + "\narg=one\narg=two words\nend\n");
}

TEST(ToolStandIn, VswhereRole) {
  TempDir dir;
  const auto exe = make_vswhere(dir / "Program Files (x86)");
  EXPECT_EQ(exe, dir / "Program Files (x86)" / "Microsoft Visual Studio" / "Installer" / "vswhere.exe");
  // No installation: nothing printed, success.
  auto none = run(exe, VSWHERE_QUERY);
  EXPECT_EQ(none.code, 0);
  EXPECT_EQ(none.out, "");
  // Any other query is refused.
  auto other = run(exe, {"-latest", "-property", "installationPath"});
  EXPECT_EQ(other.code, 87);
  EXPECT_EQ(other.out, "");
}

// The wrapper runs through cmd.exe on Windows (the platform layer's batch
// quoting and %*), through /bin/sh on POSIX; either way the stand-in sees the
// arguments as given and the script ends with its exit code.
TEST(ToolStandIn, BatchWrapperPassesArgumentsAndExitCode) {
  TempDir dir;
  const auto bat = install_batch_stand_in(dir / "Tool Folder" / "vsdevcmd.bat", "vswhere");
  const auto log = dir / "args.log";
  // Each argument can break in its own way on the path through a script: a space splits it, `;`
  // separates arguments and `&` commands in cmd.exe, a trailing backslash can escape the closing
  // quote, and an empty argument vanishes unless it is quoted.
  const std::vector<std::string> args = {"plain", "with space", "semi;colon", "amp&ersand", "C:\\dir\\",
                                         ""};
  // The role would end with 87 for these arguments, so a 7 shows both that the knob reached the
  // program behind the script and that the script passed its exit code back.
  const auto out = run(bat, args, {{"STANDIN_VSWHERE_ARGS_LOG", text(log)}, {"STANDIN_VSWHERE_EXIT", "7"}});
  EXPECT_EQ(out.code, 7) << out.err;
  // The working folder must be the test's own, not the script's: the wrapper finds its program
  // without changing folder. The empty argument has to appear as a bare `arg=` line.
  std::string expected = "cwd=" + text(*platform::current_dir()) + "\n";
  for (const auto& arg : args) expected += "arg=" + arg + "\n";
  EXPECT_EQ(read_file(log), expected + "end\n");
}

TEST(ToolchainTrees, GhidraInstallLayout) {
  TempDir dir;
  const auto ghidra = make_ghidra_install(dir / "ghidra_12.1_PUBLIC");
  EXPECT_EQ(platform::file_type(ghidra / "support" / "analyzeHeadless.bat"), platform::FileType::File);
  EXPECT_EQ(platform::file_type(ghidra / "Ghidra" / "Extensions" / "ghidra-emotionengine-reloaded"),
            platform::FileType::Directory);
  // The newlines on both sides make this match a whole line, so a longer value such as 210
  // wouldn't pass.
  EXPECT_THAT(read_file(ghidra / "Ghidra" / "application.properties"), HasSubstr("\napplication.java.min=21\n"));
  EXPECT_THAT(read_file(ghidra / "support" / "launch.properties"), ::testing::StartsWith("JAVA_HOME_OVERRIDE=\n"));

  // The program behind the batch file is named after the role in lower case, whatever the spelling
  // of the script's own name.
  EXPECT_EQ(platform::file_type(ghidra / "support" / ".stand-in" / "analyzeheadless.exe"), platform::FileType::File);

  // With the extension and both property files switched off, nothing else creates the `Ghidra`
  // folder, so its absence shows that each part is really optional.
  GhidraTree bare;
  bare.extension = false;
  bare.application_properties.reset();
  bare.launch_properties.reset();
  const auto plain = make_ghidra_install(dir / "plain", bare);
  EXPECT_FALSE(fs::exists(plain / "Ghidra"));
  EXPECT_FALSE(fs::exists(plain / "support" / "launch.properties"));
}

TEST(ToolchainTrees, VisualStudioAndOthers) {
  TempDir dir;
  const auto vs = make_visual_studio(dir / "VS");
  EXPECT_EQ(platform::file_type(vs / "Common7" / "Tools" / "VsDevCmd.bat"), platform::FileType::File);
  EXPECT_EQ(platform::file_type(visual_studio_cmake_dir(vs) / "CMake" / "bin" / "cmake.exe"), platform::FileType::File);
  EXPECT_EQ(platform::file_type(visual_studio_cmake_dir(vs) / "Ninja" / "ninja.exe"), platform::FileType::File);
  // CMake and Ninja sit in sibling folders and are switched separately, so leaving out CMake must
  // not leave its folder behind.
  const auto no_cmake = make_visual_studio(dir / "VS2", VisualStudioTree{.cmake = false, .ninja = true});
  EXPECT_FALSE(fs::exists(visual_studio_cmake_dir(no_cmake) / "CMake"));

  EXPECT_EQ(read_file(make_jdk(dir / "jdk", "21.0.5") / "release"), "IMPLEMENTOR=\"Stand-in\"\nJAVA_VERSION=\"21.0.5\"\n");

  const auto root = make_resources_root(dir / "res");
  for (const fs::path& rel : {fs::path("tools/ps2_recomp.exe"), fs::path("third_party/PS2Recomp/ps2xRuntime/CMakeLists.txt"),
                             fs::path("third_party/PS2Recomp/ps2xRecomp/tools/ghidra/ExportPS2Functions.java"),
                             fs::path("runtime/CMakeLists.txt"), fs::path("runtime/main.cpp")}) {
    EXPECT_EQ(platform::file_type(root / rel), platform::FileType::File) << rel;
  }
  EXPECT_EQ(platform::file_type(root / "third_party/PS2Recomp/ps2xIOP"), platform::FileType::Directory);
}

}  // namespace
}  // namespace osprey::testing
