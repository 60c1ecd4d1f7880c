/*
 * Checks how the toolchain finders choose between environment variables, the resources root and
 * fixed folders, and which error they give when nothing fits. The tests build small folder trees
 * in a TempDir and pass a made-up ToolEnv to the functions in detail, so variables and installs of
 * the real machine don't affect the finders. The resources root comes first, because the
 * recompiler, its sources and the runtime host are looked up beneath it. discover_toolchain then
 * runs the finders in a fixed order and ends at the first failure. The last tests repeat the
 * lookups with other spellings of a folder and with network shares that don't exist.
 */
#include "osprey/pipeline/toolchain.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/fs.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey/testing/toolchain_trees.hpp"
#include "tool_env_fixture.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::TempDir;
using testing::text;
using testing::tool_env;
using testing::Vars;

// The whole message is compared, so a change of wording in the finder has to be made here too. It
// names no folder, unlike the messages for the sources and the runtime host.
const std::string NO_RECOMPILER =
    "ps2_recomp.exe was not found. Build it with scripts\\build-ps2recomp.ps1 or set OSPREY_PS2RECOMP_EXE.";

// The folder is the one that was tried, so the message shows whether the variable or the resources
// root led there.
std::string missing_sources(const fs::path& folder) {
  return "PS2Recomp's sources are missing at " + text(folder) +
         ". Set OSPREY_PS2RECOMP_SRC or run `git submodule update --init third_party/PS2Recomp`.";
}

TEST(ResourcesRoot, Order) {
  TempDir dir;
  const fs::path source = dir.mkdir("source");
  dir.write("portable/runtime/CMakeLists.txt", "");
  dir.mkdir("odd/runtime/CMakeLists.txt");  // a folder, not a file
  dir.mkdir("plain");
  struct Case {
    const char* name;
    Vars vars;
    std::optional<fs::path> exe;
    fs::path root;
  };
  // The order is variable, then the program's folder, then the source root. A variable with text
  // wins without a look at the disk: nowhere/res doesn't exist and still beats the complete
  // portable layout. The program's folder counts when runtime/CMakeLists.txt in it is a regular
  // file. The bare name osprey.exe has an empty parent path, so there is no folder to look in and
  // the source root is expected.
  const Case cases[] = {
      {"variable, unchecked", {{"OSPREY_RESOURCES", "nowhere/res"}}, dir / "portable" / "osprey.exe",
       fs::path("nowhere/res")},
      {"empty variable, portable layout beats the source root",
       {{"OSPREY_RESOURCES", ""}},
       dir / "portable" / "osprey.exe",
       dir / "portable"},
      {"a folder named CMakeLists.txt is no layout", {}, dir / "odd" / "osprey.exe", source},
      {"no runtime beside the program", {}, dir / "plain" / "osprey.exe", source},
      {"executable unknown", {}, std::nullopt, source},
      {"executable without a folder", {}, fs::path("osprey.exe"), source},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detail::resources_root(tool_env(c.vars, source, {}, c.exe)), c.root) << c.name;
  }
}

TEST(FindPs2RecompExe, Order) {
  TempDir dir;
  // Each of these is a resources root with a different set of candidates below it.
  const fs::path both = dir.mkdir("both"), target_only = dir.mkdir("target"), folder = dir.mkdir("folder");
  osprey::testing::install_stand_in(both / "tools" / "ps2_recomp.exe");
  osprey::testing::install_stand_in(both / "target" / "ps2recomp" / "bin" / "ps2_recomp.exe");
  // The first "target" is the resources root, the second the folder searched inside it. An empty
  // file is enough, since the finder checks for a file and doesn't run it.
  dir.write("target/target/ps2recomp/bin/ps2_recomp.exe", "");
  // A folder with the tool's name sits in the preferred place, so a bare existence check would
  // return it and never reach the real file under target.
  dir.mkdir("folder/tools/ps2_recomp.exe");
  dir.write("folder/target/ps2recomp/bin/ps2_recomp.exe", "");
  struct Case {
    const char* name;
    Vars vars;
    fs::path root;
    std::optional<fs::path> found;
  };
  // The root "both" holds both candidates, so its cases show precedence: the variable is returned
  // even though its file is missing, and with the variable empty tools comes before target.
  const Case cases[] = {
      {"variable, even a missing file", {{"OSPREY_PS2RECOMP_EXE", "missing/ps2_recomp.exe"}}, both,
       fs::path("missing/ps2_recomp.exe")},
      {"tools first", {{"OSPREY_PS2RECOMP_EXE", ""}}, both, both / "tools" / "ps2_recomp.exe"},
      {"then target", {}, target_only, target_only / "target" / "ps2recomp" / "bin" / "ps2_recomp.exe"},
      {"a folder does not count", {}, folder, folder / "target" / "ps2recomp" / "bin" / "ps2_recomp.exe"},
      {"none", {}, dir.mkdir("empty"), std::nullopt},
  };
  for (const auto& c : cases) {
    Vars vars = c.vars;
    // Since this variable is taken unchecked, it sets the resources root directly, and the source
    // root of tool_env plays no part.
    vars["OSPREY_RESOURCES"] = text(c.root);
    auto found = detail::find_ps2_recomp_exe(tool_env(vars));
    if (c.found) {
      ASSERT_TRUE(found) << c.name << ": " << found.error().message();
      EXPECT_EQ(*found, *c.found) << c.name;
    } else {
      ASSERT_FALSE(found) << c.name;
      // Comparing the whole chain with a single entry also fails if the finder adds a cause below
      // the message.
      EXPECT_EQ(found.error().chain(), std::vector<std::string>{NO_RECOMPILER}) << c.name;
    }
  }
}

TEST(FindPs2RecompSources, VariableOrResourcesRoot) {
  TempDir dir;
  const fs::path root = osprey::testing::make_resources_root(dir / "res");
  const fs::path checkout = root / "third_party" / "PS2Recomp";
  const fs::path other = osprey::testing::make_ps2recomp_checkout(dir / "other");
  // A ps2xRuntime folder with nothing in it doesn't make its parent a checkout.
  const fs::path incomplete = dir.mkdir("incomplete/ps2xRuntime");

  // An empty OSPREY_PS2RECOMP_SRC counts as not set, so the checkout below the resources root is
  // used.
  auto by_root = detail::find_ps2recomp_sources(tool_env({{"OSPREY_RESOURCES", text(root)}, {"OSPREY_PS2RECOMP_SRC", ""}}));
  ASSERT_TRUE(by_root);
  EXPECT_EQ(*by_root, checkout);

  auto by_var = detail::find_ps2recomp_sources(tool_env({{"OSPREY_RESOURCES", text(root)}, {"OSPREY_PS2RECOMP_SRC", text(other)}}));
  ASSERT_TRUE(by_var);
  EXPECT_EQ(*by_var, other);

  // A wrong variable is not made good by a complete checkout under the root.
  const fs::path wrong = incomplete.parent_path();
  auto refused = detail::find_ps2recomp_sources(tool_env({{"OSPREY_RESOURCES", text(root)}, {"OSPREY_PS2RECOMP_SRC", text(wrong)}}));
  ASSERT_FALSE(refused);
  // The message names the folder from the variable, not the complete checkout that was passed
  // over.
  EXPECT_EQ(refused.error().chain(), std::vector<std::string>{missing_sources(wrong)});
}

TEST(FindRuntimeHost, NeedsCMakeLists) {
  TempDir dir;
  const fs::path root = osprey::testing::make_resources_root(dir / "res");
  auto host = detail::find_runtime_host(tool_env({{"OSPREY_RESOURCES", text(root)}}));
  ASSERT_TRUE(host);
  EXPECT_EQ(*host, root / "runtime");

  // The runtime folder itself stays, so this shows that the finder wants the file in it and not
  // just the folder.
  fs::remove(root / "runtime" / "CMakeLists.txt");
  auto missing = detail::find_runtime_host(tool_env({{"OSPREY_RESOURCES", text(root)}}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain(), std::vector<std::string>{"osprey's runtime host is missing at " + text(root / "runtime")});
}

TEST(Toolchain, ASourceRootThatIsGoneNamesPathsUnderIt) {
  TempDir dir;
  const fs::path gone = dir / "gone";
  // Nothing lies beside bin/osprey.exe, so the resources root falls back to the source root. That
  // root isn't checked for existence; each finder fails by itself and names the path it would have
  // used below it.
  const auto env = tool_env({}, gone, {}, dir / "bin" / "osprey.exe");
  EXPECT_EQ(detail::find_ps2_recomp_exe(env).error().message(), NO_RECOMPILER);
  EXPECT_EQ(detail::find_ps2recomp_sources(env).error().message(), missing_sources(gone / "third_party" / "PS2Recomp"));
  EXPECT_EQ(detail::find_runtime_host(env).error().message(), "osprey's runtime host is missing at " + text(gone / "runtime"));
}

TEST(Toolchain, RecordedSourceRootIsTheRepository) {
  // This test file lies in libs/osprey-pipeline/tests of that repository.
  const fs::path root = detail::ToolEnv::current().source_root;
  // make_preferred changes a path in place, hence the copy of the const root. Applied to both
  // sides, it keeps a mere difference in slashes from failing the comparison.
  EXPECT_EQ(fs::path(root).make_preferred(), fs::path(OSPREY_PIPELINE_SOURCE_ROOT).make_preferred());
  EXPECT_TRUE(fs::exists(root / "libs" / "osprey-pipeline" / "CMakeLists.txt")) << text(root);
}

TEST(DiscoverToolchain, FindsAllFourInOrderAndStopsAtTheFirstFailure) {
  TempDir dir;
  const fs::path root = osprey::testing::make_resources_root(dir / "res");
  const fs::path ghidra = osprey::testing::make_ghidra_install(dir / "ghidra");
  // The recompiler's path points to no file on purpose: the variable is taken unchecked, so
  // discovery still succeeds and passes the path on.
  Vars vars = {{"OSPREY_RESOURCES", text(root)},
               {"OSPREY_GHIDRA_DIR", text(ghidra)},
               {"OSPREY_PS2RECOMP_EXE", text(dir / "not-there.exe")}};
  auto found = detail::discover_toolchain(tool_env(vars));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(found->ghidra_dir, ghidra);
  EXPECT_EQ(found->ps2_recomp_exe, dir / "not-there.exe");
  EXPECT_EQ(found->ps2recomp_sources, root / "third_party" / "PS2Recomp");
  EXPECT_EQ(found->runtime_host, root / "runtime");

  // Ghidra and the recompiler both missing: only Ghidra's failure, unchanged.
  auto failed = detail::discover_toolchain(tool_env({{"OSPREY_RESOURCES", text(dir / "empty")}}));
  ASSERT_FALSE(failed);
  // One entry means that discovery adds no message of its own around the finder's error.
  EXPECT_EQ(failed.error().chain().size(), 1u);
  EXPECT_TRUE(failed.error().message().starts_with("no Ghidra install with the ghidra-emotionengine-reloaded extension"))
      << failed.error().message();

  // With Ghidra present, the recompiler's failure comes next.
  vars.erase("OSPREY_PS2RECOMP_EXE");
  // The variable had to go first, as it would be accepted unchecked. The sources and the runtime
  // host are missing under this root as well, so the recompiler's message also shows that it is
  // looked up before them.
  vars["OSPREY_RESOURCES"] = text(dir / "empty");
  EXPECT_EQ(detail::discover_toolchain(tool_env(vars)).error().message(), NO_RECOMPILER);
}

TEST(GhidraScriptDir, JoinsTheToolsFolder) {
  EXPECT_EQ(ghidra_script_dir(fs::path("co")), fs::path("co") / "ps2xRecomp" / "tools" / "ghidra");
}

}  // namespace
}  // namespace osprey::pipeline

namespace osprey::pipeline {
namespace {

// The same folder as written, with forward slashes, and in its canonical
// form (\\?\ on Windows); and shares that do not exist, in both UNC forms.
std::vector<fs::path> forms_of(const fs::path& folder) {
  std::string slashes = text(folder);
  for (char& c : slashes) c = c == '\\' ? '/' : c;
  // The folder has to exist, because the canonical form is taken with value() and no check for
  // failure.
  return {folder, platform::path_from_utf8(slashes), platform::canonical(folder).value()};
}
// The two UNC forms, the first of them also with forward slashes.
const std::vector<std::string> NO_SHARES = {"\\\\nosuchserver\\share\\tools", "//nosuchserver/share/tools",
                                            "\\\\?\\UNC\\nosuchserver\\share\\tools"};

TEST(ToolchainPaths, EveryFormOfAFolder) {
  TempDir dir;
  const fs::path root = osprey::testing::make_resources_root(dir / "res");
  osprey::testing::make_ghidra_install(dir / "pf" / "ghidra_12.1_PUBLIC");
  osprey::testing::make_jdk(dir / "pf" / "Java" / "jdk-21", "21");
  osprey::testing::make_vswhere(dir / "x86");
  // The expected paths are built from the same base that goes into the variables, so a finder must
  // answer in the form it was given and not swap it for the canonical one.
  for (const fs::path& base : forms_of(dir.path())) {
    const std::string b = text(base);
    const auto env = tool_env({{"OSPREY_RESOURCES", text(base / "res")},
                               {"ProgramFiles", text(base / "pf")},
                               {"ProgramFiles(x86)", text(base / "x86")}});
    EXPECT_EQ(detail::find_runtime_host(env).value(), base / "res" / "runtime") << b;
    EXPECT_EQ(detail::find_ps2recomp_sources(env).value(), base / "res" / "third_party" / "PS2Recomp") << b;
    EXPECT_EQ(detail::find_ps2_recomp_exe(env).value(), base / "res" / "tools" / "ps2_recomp.exe") << b;
    // The version comes from the JDK under pf/Java, found through ProgramFiles alone since
    // JAVA_HOME isn't set.
    EXPECT_EQ(detail::find_jdk_versions(env), std::vector<std::uint32_t>{21}) << b;
    EXPECT_EQ(detail::find_ghidra(env).value(), base / "pf" / "ghidra_12.1_PUBLIC") << b;
    EXPECT_EQ(detail::find_vswhere(env).value(), base / "x86" / "Microsoft Visual Studio" / "Installer" / "vswhere.exe")
        << b;
    // Here the install is named directly instead of being found by a search of ProgramFiles.
    EXPECT_EQ(detail::find_ghidra(tool_env({{"OSPREY_GHIDRA_DIR", text(base / "pf" / "ghidra_12.1_PUBLIC")}})).value(),
              base / "pf" / "ghidra_12.1_PUBLIC")
        << b;
    // The portable layout: the resources beside the program.
    EXPECT_EQ(detail::resources_root(tool_env({}, "src", {}, base / "res" / "osprey.exe")), base / "res") << b;
  }
}

// An unreachable share must give the ordinary not-found answer. A filesystem exception leaving a
// finder would fail the test.
TEST(ToolchainPaths, SharesThatDoNotExistFailCleanly) {
  for (const auto& share : NO_SHARES) {
    const auto env = tool_env({{"OSPREY_RESOURCES", share},
                               {"ProgramFiles", share},
                               {"ProgramFiles(x86)", share},
                               {"JAVA_HOME", share}});
    EXPECT_EQ(detail::find_ps2_recomp_exe(env).error().message(), NO_RECOMPILER) << share;
    EXPECT_FALSE(detail::find_runtime_host(env)) << share;
    // A search for JDKs that finds none gives an empty list, not an error.
    EXPECT_TRUE(detail::find_jdk_versions(env).empty()) << share;
    EXPECT_TRUE(detail::find_ghidra(env).error().message().starts_with("no Ghidra install")) << share;
    EXPECT_FALSE(detail::find_vswhere(env)) << share;
    // The share is now the install folder itself, which takes the path through OSPREY_GHIDRA_DIR
    // instead of the search.
    EXPECT_FALSE(detail::find_ghidra(tool_env({{"OSPREY_GHIDRA_DIR", share}}))) << share;
  }
}

}  // namespace
}  // namespace osprey::pipeline
