/*
 * Exercises the search for a usable Ghidra install, from its parts up to the whole. Folder names
 * and JDK release files are first turned into versions, JDKs are then listed and install trees
 * checked, and find_ghidra at last combines these into one path or one error. Each search runs on
 * folders made in a TempDir and on variables handed in through tool_env, with FixedFolders
 * standing in for the system's own places. Error texts are compared whole, so a change of wording
 * in the finder has to be made here too.
 */
#include "osprey/pipeline/ghidra_install.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/toolchain_trees.hpp"
#include "tool_env_fixture.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::GhidraTree;
using osprey::testing::make_ghidra_install;
using osprey::testing::make_jdk;
using osprey::testing::TempDir;
using testing::text;
using testing::tool_env;
using testing::Vars;
using Version = std::vector<std::uint32_t>;

// Expected when the search meets no install at all. A folder that lacks the script, or whose name
// does not start with the ghidra_ prefix, leads to this text and not to a refusal about Java.
const std::string NO_GHIDRA =
    "no Ghidra install with the ghidra-emotionengine-reloaded extension was found under C:\\tools or Program Files. "
    "Install Ghidra 12.1 and the extension, or set OSPREY_GHIDRA_DIR.";

// The refusals are "<folder> needs Java <n>" entries joined by ", " in search order. Installs were
// found in this case, so the advice is about the JDK and not about Ghidra.
std::string no_jdk(std::string_view refusals) {
  return "Ghidra is installed but no JDK it accepts was found (" + std::string(refusals) +
         "). Install a JDK of that version or set JAVA_HOME_OVERRIDE in Ghidra's support\\launch.properties.";
}

// The minimum is text and not a number, so that a case can also write one that does not parse,
// such as "twenty-one".
GhidraTree needing_java(std::string_view java_min) {
  GhidraTree tree;
  tree.application_properties = osprey::testing::ghidra_application_properties(java_min);
  return tree;
}

TEST(GhidraFolderVersion, Names) {
  // The prefix matches in either case, and the version runs up to the next underscore or the end.
  // Every part between dots must be a number that fits 32 bits, so 4294967295 passes while
  // 4294967296 makes the whole name no version. A leading plus is accepted, a minus or an empty
  // part is not.
  const std::pair<const char*, std::optional<Version>> cases[] = {
      {"Ghidra_11.4.2_PUBLIC", Version{11, 4, 2}},
      {"ghidra_12.1", Version{12, 1}},
      {"GHIDRA_12_extra_bits", Version{12}},
      {"ghidra_+12.+1_PUBLIC", Version{12, 1}},
      {"ghidra_4294967295", Version{4294967295u}},
      {"ghidra_", std::nullopt},
      {"ghidra_dev", std::nullopt},
      {"ghidra_12.x_PUBLIC", std::nullopt},
      {"ghidra_12..1", std::nullopt},
      {"ghidra_12.", std::nullopt},
      {"ghidra_-12", std::nullopt},
      {"ghidra_4294967296", std::nullopt},
      {"ghidra", std::nullopt},
      {"xghidra_12.1", std::nullopt},
  };
  for (const auto& [name, version] : cases) EXPECT_EQ(detail::ghidra_folder_version(name), version) << name;
}

TEST(JdkReleaseVersion, ReleaseFiles) {
  TempDir dir;
  // The first number is the major version, except after "1.", where the second one counts:
  // 1.8.0_392 gives 8 and 21.0.5 gives 21. A lone "1" therefore has no version. Blanks and quotes
  // around the value are dropped, even doubled ones, and what follows the number, such as "+35",
  // is ignored.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"JAVA_VERSION=\"21.0.5\"\n", 21},
      {"JAVA_VERSION=\"1.8.0_392\"\n", 8},
      {"JAVA_VERSION=\"17\"", 17},
      {"JAVA_VERSION=\"21+35\"\n", 21},
      {"JAVA_VERSION=11.0.2-ea\n", 11},
      {"IMPLEMENTOR=\"X\"\r\n   JAVA_VERSION=  \"\"25\"\"  \r\n", 25},
      {"JAVA_VERSION=\"1\"\n", std::nullopt},
      {"JAVA_VERSION=\"1.\"\n", std::nullopt},
      {"JAVA_VERSION=\"1.x\"\n", std::nullopt},
      {"JAVA_VERSION=\"\"\n", std::nullopt},
      {"JAVA_VERSION=\"twenty\"\n", std::nullopt},
      // The first matching line decides.
      {"JAVA_VERSION=\"x\"\nJAVA_VERSION=\"17\"\n", std::nullopt},
      {"JAVA_RUNTIME_VERSION=\"17\"\nJAVA_VERSION=\"21\"\n", 21},
      {"IMPLEMENTOR=\"X\"\n", std::nullopt},
      {"JAVA_VERSION=\"21\xff\"\n", std::nullopt},  // not UTF-8: no file
  };
  // A folder of its own for every case keeps an earlier release file from answering for a later
  // one.
  int n = 0;
  for (const auto& [content, version] : cases) {
    const fs::path jdk = dir.mkdir("jdk" + std::to_string(n++));
    // TempDir::write takes a path relative to the temporary folder, so the full path from mkdir is
    // cut back to its last part, such as "jdk0".
    dir.write(jdk.filename() / "release", content);
    EXPECT_EQ(jdk_release_version(jdk), version) << content;
  }
  EXPECT_EQ(jdk_release_version(dir / "missing"), std::nullopt);
  // A folder named release cannot be read as a file and has to give no version, just as a missing
  // one does.
  dir.mkdir("folder/release");
  EXPECT_EQ(jdk_release_version(dir / "folder"), std::nullopt);
}

TEST(FindJdkVersions, JavaHomeThenVendorsInOrder) {
  TempDir dir;
  const fs::path pf = dir / "Program Files";
  // One JDK per vendor, listed against the vendor order on purpose.
  make_jdk(pf / "Amazon Corretto" / "jdk1", "1.8.0_392");
  // Every vendor gets a different version, so the numbers in the result show the order in which
  // the folders were visited.
  make_jdk(pf / "BellSoft" / "jdk", "20");
  make_jdk(pf / "Zulu" / "zulu", "19");
  make_jdk(pf / "Eclipse Adoptium" / "jdk-18", "18");
  make_jdk(pf / "Java" / "jdk-17", "17");
  make_jdk(pf / "Microsoft" / "jdk-21", "21.0.5");
  make_jdk(pf / "Other" / "jdk-99", "99");   // not a vendor folder
  dir.mkdir("Program Files/Java/no-release");  // dropped
  const fs::path java_home = make_jdk(dir / "home", "11");

  // JAVA_HOME's 11 comes first, then Microsoft 21, Java 17, Eclipse Adoptium 18, Zulu 19, BellSoft
  // 20 and Amazon Corretto, whose 1.8.0_392 counts as 8. The order is not by version, and neither
  // 99 nor an entry for the folder without a release file may appear.
  EXPECT_EQ(detail::find_jdk_versions(tool_env({{"JAVA_HOME", text(java_home)}, {"ProgramFiles", text(pf)}})),
            (Version{11, 21, 17, 18, 19, 20, 8}));
  // JAVA_HOME naming a JDK under Program Files gives it twice.
  EXPECT_EQ(detail::find_jdk_versions(
                tool_env({{"JAVA_HOME", text(pf / "Microsoft" / "jdk-21")}, {"ProgramFiles", text(pf)}})),
            (Version{21, 21, 17, 18, 19, 20, 8}));
  // Empty variables count as unset; the fixed Program Files folder stands in.
  detail::FixedFolders fixed;
  fixed.program_files = pf;
  EXPECT_EQ(detail::find_jdk_versions(tool_env({{"JAVA_HOME", ""}, {"ProgramFiles", ""}}, "src", fixed)),
            (Version{21, 17, 18, 19, 20, 8}));
  // A JAVA_HOME that leads nowhere adds no entry and is no error.
  EXPECT_EQ(detail::find_jdk_versions(tool_env({{"JAVA_HOME", text(dir / "gone")}})), Version{});
}

// Each tree breaks a single requirement, so a refusal can be put down to that one alone.
TEST(IsGhidraInstall, NeedsTheScriptFileAndTheExtensionFolder) {
  TempDir dir;
  EXPECT_TRUE(is_ghidra_install(make_ghidra_install(dir / "full")));
  GhidraTree no_ext;
  no_ext.extension = false;
  EXPECT_FALSE(is_ghidra_install(make_ghidra_install(dir / "no-ext", no_ext)));
  GhidraTree no_script;
  no_script.analyze_headless = false;
  EXPECT_FALSE(is_ghidra_install(make_ghidra_install(dir / "no-script", no_script)));
  // An extension that is a file, a script that is a folder.
  dir.write("odd1/Ghidra/Extensions/ghidra-emotionengine-reloaded", "");
  // The script is in order here, which leaves the extension being a file as the reason to refuse;
  // odd2 below is the reverse.
  dir.write("odd1/support/analyzeHeadless.bat", "");
  EXPECT_FALSE(is_ghidra_install(dir / "odd1"));
  dir.mkdir("odd2/Ghidra/Extensions/ghidra-emotionengine-reloaded");
  dir.mkdir("odd2/support/analyzeHeadless.bat");
  EXPECT_FALSE(is_ghidra_install(dir / "odd2"));
}

TEST(FindGhidra, OverrideVariable) {
  TempDir dir;
  // The folder name holds no version, so accepting it also shows that the name is not examined for
  // an override.
  const fs::path usable = make_ghidra_install(dir / "my ghidra");
  GhidraTree no_ext;
  no_ext.extension = false;
  const fs::path broken = make_ghidra_install(dir / "broken", no_ext);
  // A usable install under Program Files, which the variable keeps out of the search.
  make_ghidra_install(dir / "pf" / "ghidra_12.1_PUBLIC");
  make_jdk(dir / "jdk", "21");

  // Taken without a JDK or version test.
  auto found = detail::find_ghidra(tool_env({{"OSPREY_GHIDRA_DIR", text(usable)}}));
  // ASSERT leaves the test on failure, which keeps the next line from dereferencing a result that
  // holds an error.
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, usable);

  // The install under Program Files and the JDK would satisfy a search, so the error proves that a
  // wrong override ends the lookup instead of falling back.
  auto refused = detail::find_ghidra(tool_env(
      {{"OSPREY_GHIDRA_DIR", text(broken)}, {"ProgramFiles", text(dir / "pf")}, {"JAVA_HOME", text(dir / "jdk")}}));
  ASSERT_FALSE(refused);
  // A chain of one entry means that the error carries no underlying cause.
  EXPECT_EQ(refused.error().chain(),
            std::vector<std::string>{"OSPREY_GHIDRA_DIR is " + text(broken) +
                                     ", which is not a Ghidra install with the ghidra-emotionengine-reloaded extension"});

  // Empty is unset: the search runs.
  auto searched = detail::find_ghidra(
      tool_env({{"OSPREY_GHIDRA_DIR", ""}, {"ProgramFiles", text(dir / "pf")}, {"JAVA_HOME", text(dir / "jdk")}}));
  ASSERT_TRUE(searched);
  EXPECT_EQ(*searched, dir / "pf" / "ghidra_12.1_PUBLIC");
}

// One search: installs under the fixed root "tools" and under ProgramFiles,
// a JDK at JAVA_HOME, and the install the finder should pick or its error.
struct SearchCase {
  const char* name;
  std::vector<std::pair<std::string, GhidraTree>> tools;  // relative to the fixed root
  std::vector<std::pair<std::string, GhidraTree>> program_files;
  std::optional<std::string> java_home;  // the JDK's version; none: no JDK
  std::string expected;                  // "tools/<name>", "pf/<name>", or the error
};

TEST(FindGhidra, Search) {
  // The default tree needs Java 21, as the refusals of the override cases below show, since those
  // trees change only launch.properties.
  const GhidraTree plain;
  GhidraTree no_props;
  // Without a value here the install is made with no application.properties file.
  no_props.application_properties.reset();
  GhidraTree no_script;
  no_script.analyze_headless = false;
  GhidraTree bad_min = needing_java("twenty-one");
  GhidraTree first_min_wins;
  // With the case's Java 17, the install is accepted only if the 99 on the second line is ignored.
  first_min_wins.application_properties = "application.java.min=17\napplication.java.min=99\n";
  GhidraTree override_empty_first;
  // The blank first line has to decide. If the second were used, its Java 11 would fall below the
  // needed 21 and the install would be refused.
  override_empty_first.launch_properties = "JAVA_HOME_OVERRIDE=  \nJAVA_HOME_OVERRIDE=OVERRIDE_JDK\n";
  GhidraTree override_old;
  // OVERRIDE_JDK and MISSING_JDK are placeholders that the loop below replaces, because the real
  // paths exist only once a case has its temporary folder.
  override_old.launch_properties = "JAVA_HOME_OVERRIDE=OVERRIDE_JDK\n";
  GhidraTree override_missing;
  override_missing.launch_properties = "JAVA_HOME_OVERRIDE=MISSING_JDK\n";

  // Versions compare number by number: 10.0 beats 9.2, and 12.1.0 beats 12.1 because it goes on
  // longer. On a tie the later path wins, and "tools" sorts after "pf". Refusals list the fixed
  // root before ProgramFiles.
  const SearchCase cases[] = {
      {"highest version", {{"ghidra_11.4.2_PUBLIC", plain}}, {{"ghidra_12.1_PUBLIC", plain}}, "21",
       "pf/ghidra_12.1_PUBLIC"},
      {"a prefix version sorts lower", {{"ghidra_12.1.0", plain}, {"ghidra_12.1", plain}}, {}, "21",
       "tools/ghidra_12.1.0"},
      {"numbers, not text", {{"ghidra_9.2", plain}, {"ghidra_10.0", plain}}, {}, "21", "tools/ghidra_10.0"},
      {"equal versions: the path that sorts last", {{"ghidra_12.1_PUBLIC", plain}}, {{"ghidra_12.1_PUBLIC", plain}},
       "21", "tools/ghidra_12.1_PUBLIC"},
      {"names that are no version are passed over",
       {{"ghidra_dev", plain}, {"ghidra_12.x_PUBLIC", plain}, {"ghidra_", plain}, {"ghidra_11_PUBLIC", plain}}, {},
       "21", "tools/ghidra_11_PUBLIC"},
      {"installs without the script are passed over", {{"ghidra_13.0", no_script}, {"ghidra_12.0", plain}}, {}, "21",
       "tools/ghidra_12.0"},
      {"a JDK below the minimum refuses", {{"Ghidra_12.1_PUBLIC", needing_java("21")}}, {}, "17",
       no_jdk("Ghidra_12.1_PUBLIC needs Java 21")},
      {"two refusals in search order", {{"ghidra_11.0", needing_java("17")}}, {{"ghidra_12.1", needing_java("21")}},
       std::nullopt, no_jdk("ghidra_11.0 needs Java 17, ghidra_12.1 needs Java 21")},
      {"no application.properties needs Java 0", {{"ghidra_12.1", no_props}}, {}, "8", "tools/ghidra_12.1"},
      {"needing Java 0 is still refused without a JDK", {{"ghidra_12.1", no_props}}, {}, std::nullopt,
       no_jdk("ghidra_12.1 needs Java 0")},
      {"an unreadable minimum is 0", {{"ghidra_12.1", bad_min}}, {}, "8", "tools/ghidra_12.1"},
      {"the first minimum line decides", {{"ghidra_12.1", first_min_wins}}, {}, "17", "tools/ghidra_12.1"},
      {"an empty first override falls back to the JDKs found", {{"ghidra_12.1", override_empty_first}}, {}, "21",
       "tools/ghidra_12.1"},
      {"the override's JDK decides, not the ones found", {{"ghidra_12.1", override_old}}, {}, "21",
       no_jdk("ghidra_12.1 needs Java 21")},
      {"an override without a release file refuses", {{"ghidra_12.1", override_missing}}, {}, "21",
       no_jdk("ghidra_12.1 needs Java 21")},
      {"nothing found", {{"ghidra_12.1", no_script}}, {{"not-ghidra", plain}}, "21", NO_GHIDRA},
  };

  for (const auto& c : cases) {
    // Made anew for every case, so that no install or JDK of one case is found by the next.
    TempDir dir;
    // Java 11 is below the default minimum of 21, so using this JDK shows up as a refusal.
    const fs::path override_jdk = make_jdk(dir / "override jdk", "11");
    // Works on a copy, since the cases are const and the path differs each time.
    auto fix_override = [&](GhidraTree tree) {
      if (tree.launch_properties) {
        std::string& props = *tree.launch_properties;
        std::string escaped;  // the file's form: every backslash doubled
        for (char ch : text(override_jdk)) escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        // 12 and, below, 11 are the lengths of the placeholders. The key JAVA_HOME_OVERRIDE does
        // not match, as "=" and not "_JDK" follows its OVERRIDE.
        if (auto at = props.find("OVERRIDE_JDK"); at != std::string::npos) props.replace(at, 12, escaped);
        if (auto at = props.find("MISSING_JDK"); at != std::string::npos) props.replace(at, 11, text(dir / "nothing"));
      }
      return tree;
    };
    for (const auto& [name, tree] : c.tools) make_ghidra_install(dir / "tools" / name, fix_override(tree));
    for (const auto& [name, tree] : c.program_files) make_ghidra_install(dir / "pf" / name, fix_override(tree));
    Vars vars = {{"ProgramFiles", text(dir / "pf")}};
    // Left out of the map when the case has no JDK, so that the variable is missing and not empty.
    if (c.java_home) vars["JAVA_HOME"] = text(make_jdk(dir / "jdk", *c.java_home));
    detail::FixedFolders fixed;
    fixed.ghidra_roots = {dir / "tools"};

    auto found = detail::find_ghidra(tool_env(vars, "src", fixed));
    // The start of the expected text tells a path from an error; both error texts begin
    // differently.
    if (c.expected.starts_with("tools/") || c.expected.starts_with("pf/")) {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a result that holds a path.
      ASSERT_TRUE(found) << c.name << ": " << found.error().message();
      EXPECT_EQ(*found, dir / platform::path_from_utf8(c.expected).make_preferred()) << c.name;
    } else {
      ASSERT_FALSE(found) << c.name << ": " << text(*found);
      EXPECT_EQ(found.error().chain(), std::vector<std::string>{c.expected}) << c.name;
    }
  }
}

TEST(FindGhidra, ProgramFilesUnsetSearchesOnlyTheFixedRoots) {
  TempDir dir;
  make_ghidra_install(dir / "pf" / "ghidra_12.1");
  detail::FixedFolders fixed;
  // Neither root exists at the first search, which must pass over them and end in the usual error.
  fixed.ghidra_roots = {dir / "tools", dir / "missing root"};
  fixed.program_files = dir / "pf";  // where JDKs are looked for, not Ghidra
  const Vars vars = {{"JAVA_HOME", text(make_jdk(dir / "jdk", "21"))}, {"ProgramFiles", ""}};
  // The 12.1 install in pf would be found if the fixed Program Files folder were searched for
  // Ghidra.
  EXPECT_EQ(detail::find_ghidra(tool_env(vars, "src", fixed)).error().message(), NO_GHIDRA);
  make_ghidra_install(dir / "tools" / "ghidra_11.0");
  // The same variables and folders now give the new install, so the earlier failure was not
  // remembered.
  EXPECT_EQ(detail::find_ghidra(tool_env(vars, "src", fixed)).value(), dir / "tools" / "ghidra_11.0");
}

TEST(FindGhidra, FixedFoldersOfThisSystem) {
  // C:\tools and the Program Files folders exist only on Windows.
  const detail::FixedFolders fixed = detail::fixed_folders();
  // No fixed roots means a system other than Windows, where the Program Files folders must be
  // unset as well.
  if (fixed.ghidra_roots.empty()) {
    EXPECT_FALSE(fixed.program_files);
    EXPECT_FALSE(fixed.program_files_x86);
  } else {
    EXPECT_EQ(fixed.ghidra_roots, std::vector<fs::path>{fs::path("C:\\tools")});
    EXPECT_EQ(fixed.program_files, fs::path("C:\\Program Files"));
    EXPECT_EQ(fixed.program_files_x86, fs::path("C:\\Program Files (x86)"));
  }
}

}  // namespace
}  // namespace osprey::pipeline
