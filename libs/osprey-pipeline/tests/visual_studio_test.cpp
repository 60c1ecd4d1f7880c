#include "osprey/pipeline/visual_studio.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/toolchain_trees.hpp"
#include "tool_env_fixture.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::make_vswhere;
using osprey::testing::ScopedEnv;
using osprey::testing::TempDir;
using testing::text;
using testing::tool_env;

const std::string NO_VSWHERE =
    "Visual Studio's installer (vswhere.exe) was not found. Install Visual Studio 2022 Build Tools with the "
    "\"Desktop development with C++\" workload.";
const std::string NO_CPP_TOOLS =
    "Visual Studio's C++ tools were not found. Install Visual Studio 2022 Build Tools with the \"Desktop "
    "development with C++\" workload.";

TEST(VswhereFirstLine, TrimsTheFirstLine) {
  // The text is cut at the first line feed and then trimmed at both ends; blanks inside the path
  // stay. "C:\VS\r\r\n" becomes "C:\VS\r\r" and then "C:\VS". "\r\nC:\VS\r\n" leaves just "\r",
  // which trims to nothing, and the second line is not tried in its place.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\VS\r\n", "C:\\VS"},
      {"  C:\\Program Files\\VS \t\r\nC:\\Other\r\n", "C:\\Program Files\\VS"},
      {"C:\\VS", "C:\\VS"},
      {"C:\\VS\r\r\n", "C:\\VS"},
      {"\r\nC:\\VS\r\n", ""},
      {"   \nC:\\VS\n", ""},
      {"", ""},
  };
  for (const auto& [output, line] : cases) EXPECT_EQ(detail::vswhere_first_line(output), line) << output;
}

TEST(FindVswhere, BaseFolder) {
  TempDir dir;
  const fs::path x86 = dir / "Program Files (x86)";
  const fs::path tool = make_vswhere(x86);
  detail::FixedFolders fixed;
  fixed.program_files_x86 = x86;
  detail::FixedFolders fixed_elsewhere;
  // Nothing is installed there, so a case with this fixed folder can succeed through the variable
  // alone.
  fixed_elsewhere.program_files_x86 = dir / "elsewhere";
  dir.mkdir("folder/Microsoft Visual Studio/Installer/vswhere.exe");

  struct Case {
    const char* name;
    testing::Vars vars;
    detail::FixedFolders fixed;
    std::optional<fs::path> found;
  };
  // The fixed folder stands in for an absent variable, not for a wrong one: in the last case it
  // holds the real tool, and the search still fails because the variable leads to a folder named
  // vswhere.exe.
  const Case cases[] = {
      {"the variable", {{"ProgramFiles(x86)", text(x86)}}, fixed_elsewhere, tool},
      {"absent: the fixed folder", {}, fixed, tool},
      {"absent, no fixed folder", {}, {}, std::nullopt},
      // Empty is not absent: the relative candidate, not the fixed folder.
      {"present but empty", {{"ProgramFiles(x86)", ""}}, fixed, std::nullopt},
      {"a folder is not the tool", {{"ProgramFiles(x86)", text(dir / "folder")}}, fixed, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = detail::find_vswhere(tool_env(c.vars, "src", c.fixed));
    if (c.found) {
      ASSERT_TRUE(found) << c.name;
      EXPECT_EQ(*found, *c.found) << c.name;
    } else {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error().chain(), std::vector<std::string>{NO_VSWHERE}) << c.name;
    }
  }
}

TEST(FindVswhere, AnEmptyBaseIsRelativeToTheCurrentFolder) {
  TempDir dir;
  make_vswhere(dir.path());
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto found = detail::find_vswhere(tool_env({{"ProgramFiles(x86)", ""}}));
  // The current folder belongs to the whole process, so it is put back before the assertion, which
  // would leave the test early on failure. Windows also refuses to delete a folder that is some
  // process's current one, which would hinder TempDir's cleanup.
  fs::current_path(before);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, fs::path("Microsoft Visual Studio") / "Installer" / "vswhere.exe");
}

// vswhere.exe itself runs through the platform layer; its knobs reach it
// through this process's environment, which it inherits.
class FindVisualStudio : public ::testing::Test {
 protected:
  // No fixed folder is given, so a Visual Studio installed on the real machine can't be found by
  // accident.
  detail::ToolEnv env() const { return tool_env({{"ProgramFiles(x86)", text(dir_ / "x86")}}); }
  TempDir dir_;
  // Must stay below dir_: members are initialised in the order of their declaration, and this
  // initialiser uses dir_.
  fs::path tool_ = make_vswhere(dir_ / "x86");
};

TEST_F(FindVisualStudio, Outputs) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::optional<std::string>>> knobs;
    std::optional<std::string> found;
  };
  // The first line decides, not the exit code: exit 3 with a path succeeds, while a blank first
  // line fails even with a path after it. The floods are larger than a pipe's buffer, so a finder
  // that waited for the tool without draining both streams would hang.
  const Case cases[] = {
      {"the installation", {{"STANDIN_VSWHERE_INSTALLATION", "C:\\Program Files\\VS 2022"}}, "C:\\Program Files\\VS 2022"},
      {"an error exit with a path still counts",
       {{"STANDIN_VSWHERE_INSTALLATION", "C:\\VS"}, {"STANDIN_VSWHERE_EXIT", "3"}},
       "C:\\VS"},
      {"spaces and a carriage return", {{"STANDIN_VSWHERE_STDOUT", "  C:\\VS  \r\nC:\\Later\r\n"}}, "C:\\VS"},
      {"a blank first line", {{"STANDIN_VSWHERE_STDOUT", "\r\nC:\\VS\r\n"}}, std::nullopt},
      {"no installation", {}, std::nullopt},
      {"a flood after the first line",
       {{"STANDIN_VSWHERE_STDOUT", "C:\\VS\r\n"}, {"STANDIN_VSWHERE_STDOUT_LINES", "200000"}},
       "C:\\VS"},
      // Several megabytes on standard error while standard output is read.
      {"a flood on standard error",
       {{"STANDIN_VSWHERE_INSTALLATION", "C:\\VS"}, {"STANDIN_VSWHERE_STDERR_LINES", "200000"}},
       "C:\\VS"},
  };
  for (const auto& c : cases) {
    // The settings must be in place when the tool starts, as it inherits them then. The vector
    // lives inside the loop, so they end with their case; the pointers keep each ScopedEnv in
    // place while the vector grows.
    std::vector<std::unique_ptr<ScopedEnv>> knobs;
    for (const auto& [name, value] : c.knobs) knobs.push_back(std::make_unique<ScopedEnv>(name, value));
    auto found = detail::find_visual_studio(env());
    if (c.found) {
      ASSERT_TRUE(found) << c.name << ": " << found.error().message();
      EXPECT_EQ(text(*found), *c.found) << c.name;
    } else {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error().chain(), std::vector<std::string>{NO_CPP_TOOLS}) << c.name;
    }
  }
}

TEST_F(FindVisualStudio, NoVswhereIsReturnedUnchanged) {
  auto found = detail::find_visual_studio(tool_env({{"ProgramFiles(x86)", text(dir_ / "none")}}));
  ASSERT_FALSE(found);
  // The error about vswhere.exe must come through as it is, neither wrapped nor replaced by the
  // one about missing C++ tools.
  EXPECT_EQ(found.error().chain(), std::vector<std::string>{NO_VSWHERE});
}

TEST_F(FindVisualStudio, AToolThatCannotStart) {
  // Not a program: neither system can start it.
  const fs::path bogus = dir_.write("bad/Microsoft Visual Studio/Installer/vswhere.exe", "not a program\n");
  auto found = detail::find_visual_studio(tool_env({{"ProgramFiles(x86)", text(dir_ / "bad")}}));
  ASSERT_FALSE(found);
  // Unlike the not-found errors, this one carries a cause below the message that names the tool.
  ASSERT_EQ(found.error().chain().size(), 2u);
  // The path was written with forward slashes, while the message is expected with the platform's
  // own separators.
  EXPECT_EQ(found.error().message(), "running " + text(fs::path(bogus).make_preferred()));
}

}  // namespace
}  // namespace osprey::pipeline
