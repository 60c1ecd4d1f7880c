// Whole-process tests of `osprey doctor`: on a PC without the tools, and with
// the stand-in tool trees and the synthetic disc that osprey-test-known
// recognises.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "known_game.hpp"
#include "osprey_process.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/toolchain_trees.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using osprey::testing::TempDir;
using cli::testing::clean_env;
using cli::testing::lines_of;
using cli::testing::native_text;
using cli::testing::osprey_exe;
using cli::testing::Outcome;
using cli::testing::run_program;

// Path of osprey-test-known, passed to Pc::doctor where the disc row must accept the synthetic
// image. The other runs use osprey_exe(), to which that same image is an unsupported game.
const fs::path OSPREY_KNOWN = OSPREY_TEST_KNOWN_EXE;

// IDS, TITLES and NEEDED_FOR are parallel lists in the order doctor reports its checks, so a new
// or moved check has to change in all three and in the numeric row indexes used below. Row 6, the
// free space, depends on the machine and is handled apart from the others.
const std::vector<std::string> IDS = {"disc", "sources", "ps2recomp", "ghidra", "msvc", "cmake", "space", "build"};
const std::vector<std::string> TITLES = {"Manhunt disc image",
                                         "PS2Recomp sources",
                                         "PS2Recomp recompiler",
                                         "Ghidra with the Emotion Engine extension",
                                         "Visual Studio C++ build tools",
                                         "CMake and Ninja",
                                         "Free space for the recompile",
                                         "Recompiled game"};
// The disc serves both commands, the finished build matters to running, and the six checks between
// them belong to prepare.
const std::vector<std::string> NEEDED_FOR = {"both", "prepare", "prepare", "prepare", "prepare", "prepare", "prepare", "run"};

// Expected in two rows at once: without vswhere.exe neither the compiler row (4) nor the CMake row
// (5) can be answered, and both give this text.
const std::string NO_VSWHERE =
    "Visual Studio's installer (vswhere.exe) was not found. Install Visual Studio 2022 Build Tools with the "
    "\"Desktop development with C++\" workload.";

// A PC: cache and data folders, and the tool locations the finders read. The
// folders the finders would search by default are all pointed into `dir`.
struct Pc {
  // Declared first because members are initialised in declaration order, and both the cache path
  // and the constructor body build on dir.
  TempDir dir;
  // Only a path: the folder is not created here, which lets NoToolsAndNoDisc check that doctor
  // does not create it either.
  fs::path cache = dir / "cache";
  platform::Environment env = clean_env();

  // Starts as a machine with nothing installed. The resources and Program Files folders exist but
  // are empty, so the finders have a real place to look and find nothing there.
  Pc() {
    env.set("OSPREY_LOG", "warn");
    env.set("NO_COLOR", "1");
    env.set("OSPREY_CACHE_DIR", native_text(cache));
    env.set("OSPREY_DATA_DIR", native_text(dir / "data"));
    env.set("OSPREY_RESOURCES", native_text(dir.mkdir("resources")));
    env.set("ProgramFiles", native_text(dir.mkdir("Program Files")));
    env.set("ProgramFiles(x86)", native_text(dir.mkdir("Program Files (x86)")));
    // A JDK configured on the machine running the tests would otherwise show up in the Ghidra row.
    env.remove("JAVA_HOME");
  }

  // Every tool in place: Ghidra 12.1 with Java 21, Visual Studio with its
  // CMake and Ninja, the recompiler, the checkout and the runtime host.
  // Ghidra and the JDK are named by OSPREY_GHIDRA_DIR and JAVA_HOME: wine
  // sets ProgramFiles afresh in every process it starts (the search under
  // it is covered by the pipeline's tests on both builds).
  void install_tools() {
    namespace t = osprey::testing;
    // Fills the folder that OSPREY_RESOURCES already names. The tests rely on three things from
    // it: third_party/PS2Recomp, tools/ps2_recomp.exe and runtime/CMakeLists.txt.
    t::make_resources_root(dir / "resources");
    env.set("OSPREY_GHIDRA_DIR", native_text(t::make_ghidra_install(dir / "tools" / "ghidra_12.1_PUBLIC")));
    env.set("JAVA_HOME", native_text(t::make_jdk(dir / "jdk-21.0.5", "21.0.5")));
    t::make_vswhere(dir / "Program Files (x86)");
    // The same folder is later expected as the detail of the msvc row, and its bundled tools as
    // that of the cmake row.
    env.set("STANDIN_VSWHERE_INSTALLATION", native_text(t::make_visual_studio(dir / "VS")));
  }

  // Const, so a run leaves the Pc as it was: a test can edit env or the folders, run, and run
  // again on the same setup.
  Outcome doctor(const fs::path& program, std::vector<std::string> args) const {
    return run_program(program, std::move(args), env);
  }
};

// The synthetic disc that osprey-test-known knows (and osprey does not).
fs::path write_test_disc(const TempDir& dir) {
  // The name is fixed, so one Pc holds one such disc. BOOT2 in SYSTEM.CNF has to name the file
  // added below: "cdrom0:\TEST_000.01;1" leads to TEST_000.01.
  const fs::path path = dir / "game.iso";
  const std::string cnf = std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
  auto written = osprey::testing::IsoWriter()
                     .volume_id("TEST_DISC")
                     .system_id("PLAYSTATION")
                     .file("SYSTEM.CNF", cnf)
                     .file(TEST_GAME_SERIAL, osprey::testing::minimal_ps2_elf())
                     .write(path);
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used in
  // a function that returns one. A failed write is recorded and the test goes on with the path.
  EXPECT_TRUE(written);
  return path;
}

// Builds one row of the text report. The label must be four characters wide, hence "ok  ". The
// title is padded to 42 columns: "CMake and Ninja" has 15 characters, so 27 spaces follow it, then
// the separating space and the detail. The longest title has 40 characters, so the details line
// up.
std::string line(const char* label, const std::string& title, const std::string& detail) {
  return fmt::format("[{}] {:<42} {}", label, title, detail);
}

// The free space of the PC running the tests: either state is right.
void expect_space_line(const std::string& text_line) {
  // With an empty detail, line() yields just the start of the row, which can be compared without
  // knowing how much space is free. "FAIL" is not accepted.
  const std::string ok = line("ok  ", TITLES[6], ""), warn = line("warn", TITLES[6], "");
  EXPECT_TRUE(text_line.starts_with(ok) || text_line.starts_with(warn)) << text_line;
  EXPECT_THAT(text_line, ::testing::HasSubstr(" GB free on the cache drive")) << text_line;
}

// A bare machine still gets a full report: eight rows on stdout and exit code 2, with advice in
// the failed rows on how to mend them.
TEST(DoctorCommand, NoToolsAndNoDisc) {
  Pc pc;
  const fs::path res = pc.dir / "resources";
  const Outcome out = pc.doctor(osprey_exe(), {"doctor"});
  EXPECT_EQ(out.code, 2) << out.err;
  const std::vector<std::string> lines = lines_of(out.out);
  // Has to stop the test on a mismatch, since the rows are indexed up to 7 below.
  ASSERT_EQ(lines.size(), 8u) << out.out;
  // Rows 0 to 5 only; the space row and the build row follow the loop.
  const std::string expected[] = {
      line("FAIL", TITLES[0], "Choose your Manhunt (USA) disc image in Settings."),
      line("FAIL", TITLES[1],
           "PS2Recomp's sources are missing at " + native_text(res / "third_party" / "PS2Recomp") +
               ". Set OSPREY_PS2RECOMP_SRC or run `git submodule update --init third_party/PS2Recomp`."),
      line("FAIL", TITLES[2],
           "ps2_recomp.exe was not found. Build it with scripts\\build-ps2recomp.ps1 or set OSPREY_PS2RECOMP_EXE."),
      line("FAIL", TITLES[3],
           "no Ghidra install with the ghidra-emotionengine-reloaded extension was found under C:\\tools or Program "
           "Files. Install Ghidra 12.1 and the extension, or set OSPREY_GHIDRA_DIR."),
      line("FAIL", TITLES[4], NO_VSWHERE),
      line("FAIL", TITLES[5], NO_VSWHERE),
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  expect_space_line(lines[6]);
  EXPECT_EQ(lines[7], line("FAIL", TITLES[7], "Not built yet. Recompile the game first."));
  EXPECT_FALSE(fs::exists(pc.cache)) << "doctor creates nothing";
}

TEST(DoctorCommand, JsonFormWithoutTools) {
  Pc pc;
  const Outcome out = pc.doctor(osprey_exe(), {"doctor", "--json"});
  EXPECT_EQ(out.code, 2) << out.err;
  ASSERT_TRUE(out.out.ends_with("]\n"));
  // ordered_json keeps keys in the order they were printed. Plain nlohmann::json sorts them, and
  // the check of the key order below would then say nothing about the output.
  const auto doc = nlohmann::ordered_json::parse(out.out);
  ASSERT_EQ(doc.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& check = doc[i];
    std::vector<std::string> keys;
    for (const auto& [key, value] : check.items()) keys.push_back(key);
    EXPECT_THAT(keys, ElementsAreArray({"id", "title", "state", "detail", "neededFor"}));
    EXPECT_EQ(check["id"], IDS[i]);
    EXPECT_EQ(check["title"], TITLES[i]);
    EXPECT_EQ(check["neededFor"], NEEDED_FOR[i]);
    // For row 6 the state is compared with itself and so passes here; the check after the loop
    // then rules out "error" for it.
    EXPECT_EQ(check["state"], i == 6 ? check["state"].get<std::string>() : std::string("error")) << i;
  }
  EXPECT_NE(doc[6]["state"], "error");
  EXPECT_EQ(doc[4]["detail"], NO_VSWHERE);
}

// The counterpart of NoToolsAndNoDisc: exit code 0, even if the space row says "warn".
TEST(DoctorCommand, EverythingInPlace) {
  Pc pc;
  pc.install_tools();
  const fs::path iso = write_test_disc(pc.dir);
  // The build row looks under the cache in a folder named after the disc's serial, so it depends
  // on the disc being recognised. Two bytes are enough for it to count as built.
  const fs::path game = pc.dir.write(fs::path("cache") / TEST_GAME_SERIAL / "build" / "osprey-game.exe", "MZ");

  // Indexed like TITLES. The empty entry for row 6 is skipped by both loops and keeps the game's
  // path at index 7. The first entry comes out as "Test Game (Europe, TEST_000.01, disc 1.00)";
  // "Java 21" is the major version of the 21.0.5 JDK.
  const std::vector<std::string> details = {
      fmt::format("{} ({}, {}, disc {})", TEST_GAME_TITLE, TEST_GAME_REGION, TEST_GAME_SERIAL, TEST_GAME_VERSION),
      native_text(pc.dir / "resources" / "third_party" / "PS2Recomp"),
      native_text(pc.dir / "resources" / "tools" / "ps2_recomp.exe"),
      native_text(pc.dir / "tools" / "ghidra_12.1_PUBLIC") + ", Java 21",
      native_text(pc.dir / "VS"),
      "Visual Studio's bundled CMake and Ninja",
      "",
      native_text(game),
  };

  const Outcome out = pc.doctor(OSPREY_KNOWN, {"doctor", native_text(iso)});
  EXPECT_EQ(out.code, 0) << out.out << out.err;
  const auto lines = lines_of(out.out);
  ASSERT_EQ(lines.size(), 8u) << out.out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 6) continue;
    EXPECT_EQ(lines[i], line("ok  ", TITLES[i], details[i])) << i;
  }
  expect_space_line(lines[6]);

  // The same through OSPREY_ISO and as JSON.
  platform::Environment env = pc.env;
  // Set on a copy of the environment. The arguments of this run name no image, so the disc row can
  // pass only through this variable.
  env.set("OSPREY_ISO", native_text(iso));
  const Outcome json = run_program(OSPREY_KNOWN, {"doctor", "--json"}, env);
  EXPECT_EQ(json.code, 0) << json.err;
  const auto doc = nlohmann::ordered_json::parse(json.out);
  ASSERT_EQ(doc.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == 6) continue;
    EXPECT_EQ(doc[i]["state"], "ok") << i;
    EXPECT_EQ(doc[i]["detail"], details[i]) << i;
  }
}

// Begins with a complete setup and takes single pieces away, so that every broken row has one
// known cause and its neighbours show that they are judged separately: msvc stays "ok" while cmake
// fails.
TEST(DoctorCommand, PartialInstalls) {
  Pc pc;
  pc.install_tools();
  const fs::path iso = write_test_disc(pc.dir);
  pc.dir.write(fs::path("cache") / TEST_GAME_SERIAL / "build" / "osprey-game.exe", "MZ");
  // Visual Studio without its CMake component; a Ghidra without the
  // extension; the runtime host gone.
  fs::remove_all(osprey::testing::visual_studio_cmake_dir(pc.dir / "VS") / "CMake");
  const fs::path ghidra = pc.dir / "tools" / "ghidra_12.1_PUBLIC";
  // OSPREY_GHIDRA_DIR still names this folder, so the row must report that the named folder is
  // unsuitable, not that no install was found.
  fs::remove_all(ghidra / "Ghidra" / "Extensions");
  // The sources row covers the runtime host as well: the PS2Recomp checkout is still there, yet
  // row 1 now reports the missing runtime.
  fs::remove(pc.dir / "resources" / "runtime" / "CMakeLists.txt");

  // osprey itself does not know the synthetic game: the disc fails, and so
  // does the build check although a game executable exists.
  const Outcome out = pc.doctor(osprey_exe(), {"doctor", "--json", native_text(iso)});
  EXPECT_EQ(out.code, 2) << out.err;
  const auto doc = nlohmann::ordered_json::parse(out.out);
  ASSERT_EQ(doc.size(), 8u);
  EXPECT_EQ(doc[0]["state"], "error");
  // The match ends before the hash, so the test does not depend on the exact bytes of the boot
  // file.
  EXPECT_THAT(doc[0]["detail"].get<std::string>(), ::testing::StartsWith("this disc's boot file (TEST_000.01, SHA-1 "));
  EXPECT_EQ(doc[1]["detail"], "osprey's runtime host is missing at " + native_text(pc.dir / "resources" / "runtime"));
  EXPECT_EQ(doc[2]["state"], "ok");
  EXPECT_EQ(doc[3]["detail"], "OSPREY_GHIDRA_DIR is " + native_text(ghidra) +
                                  ", which is not a Ghidra install with the ghidra-emotionengine-reloaded extension");
  EXPECT_EQ(doc[4]["state"], "ok");
  EXPECT_EQ(doc[5]["state"], "error");
  EXPECT_EQ(doc[5]["detail"],
            "Visual Studio's CMake tools are missing. In the Visual Studio Installer, add \"C++ CMake tools for "
            "Windows\".");
  EXPECT_EQ(doc[7]["detail"], "Not built yet. Recompile the game first.");

  // A file that is no disc image: the inspection's error chain is the detail.
  const fs::path junk = pc.dir.write("junk.iso", "not a disc");
  const Outcome bad = pc.doctor(OSPREY_KNOWN, {"doctor", "--json", native_text(junk)});
  // The rows broken above already lead to 2, so it is the state and detail of row 0 that tie the
  // failure to this image.
  EXPECT_EQ(bad.code, 2);
  const auto bad_doc = nlohmann::ordered_json::parse(bad.out);
  EXPECT_EQ(bad_doc[0]["state"], "error");
  EXPECT_THAT(bad_doc[0]["detail"].get<std::string>(), ::testing::HasSubstr(native_text(junk)));

  // A folder in place of the image is said to be one.
  const std::string folder = native_text(pc.dir.mkdir("Manhunt"));
  // The error chain is joined with ": " into a single line here, while inspect prints the same two
  // messages under "Caused by:".
  const Outcome folder_out = pc.doctor(OSPREY_KNOWN, {"doctor", "--json", folder});
  EXPECT_EQ(nlohmann::ordered_json::parse(folder_out.out)[0]["detail"],
            "opening " + folder + ": " + folder + " is a directory");
}

// Ghidra alone is enough for "ok". Without a known JDK the detail is just the folder, lacking the
// ", Java 21" of EverythingInPlace. The exit code is left unchecked, as no disc is given.
TEST(DoctorCommand, GhidraFoundWithoutAnyJdkListed) {
  Pc pc;
  pc.install_tools();
  pc.env.remove("JAVA_HOME");
  const fs::path ghidra = pc.dir / "tools" / "ghidra_12.1_PUBLIC";
  const Outcome out = pc.doctor(osprey_exe(), {"doctor", "--json"});
  const auto doc = nlohmann::ordered_json::parse(out.out);
  EXPECT_EQ(doc[3]["state"], "ok");
  EXPECT_EQ(doc[3]["detail"], native_text(ghidra));
}

// Takes away the variables from which a cache or data folder could be derived. Doctor then has to
// stop with an error before printing a single row.
TEST(DoctorCommand, EnvironmentPathsThatCannotBeResolvedFail) {
  Pc pc;
  pc.env.remove("OSPREY_CACHE_DIR");
  pc.env.remove("OSPREY_DATA_DIR");
  pc.env.remove("LOCALAPPDATA");
  pc.env.remove("XDG_CACHE_HOME");
  pc.env.set("HOME", "");
  const Outcome out = pc.doctor(osprey_exe(), {"doctor"});
  // Codes 0 and 2 mean that doctor got as far as its report, so a folder was found by other means
  // and the case cannot be produced on this system.
  if (out.code == 0 || out.code == 2) GTEST_SKIP() << "this system supplies a user folder of its own";
  EXPECT_EQ(out.code, 1);
  EXPECT_EQ(out.out, "");
  EXPECT_THAT(out.err, ::testing::HasSubstr("Error: cannot determine a user directory"));
}

}  // namespace
}  // namespace osprey::cli
