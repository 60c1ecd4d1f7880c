#include "cli/cli_command.hpp"
#include "cli/locate_cli.hpp"
#include "cli/report_runs.hpp"

#include <gtest/gtest.h>

#include "launcher_test_support.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "platform/desktop.hpp"

namespace osprey::launcher {
namespace {

using osprey::platform::path_to_utf8;
using osprey::testing::ScopedEnv;
using osprey::testing::TempDir;
namespace fs = std::filesystem;

// The text after the "Error:" prefix is kept and the indented causes are joined to it with ": ",
// without their numbers. With no such prefix the last line that is not blank is used, so "thread
// panicked" gives way to "something else". A byte that is not valid UTF-8 becomes U+FFFD, and
// blank or empty text gives the caller's fallback.
TEST(Summary, TurnsTheErrorReportIntoOneLine) {
  struct Case {
    std::string err;
    std::string summary;
  };
  const Case cases[] = {
      {"2026-01-01T00:00:00Z  INFO osprey: osprey build\nError: no disc image given: pass its path or set OSPREY_ISO\n",
       "no disc image given: pass its path or set OSPREY_ISO"},
      {"Error: opening x.iso\n\nCaused by:\n    0: reading sector 16\n    1: No such file\n",
       "opening x.iso: reading sector 16: No such file"},
      {"Error: opening x.iso\r\n\r\nCaused by:\r\n    No such file\r\n\r\nLocation:\r\n    src/main.rs:1\r\n",
       "opening x.iso: No such file: src/main.rs:1"},
      {"Error: Error:  doubled\n", "doubled"},
      {"thread panicked\nsomething else\n\n", "something else"},
      {"\xff broken\n", "\xEF\xBF\xBD broken"},
      {"  \n\n", "fallback"},
      {"", "fallback"},
  };
  for (const auto& c : cases) EXPECT_EQ(summarize_stderr(c.err, "fallback"), c.summary) << c.err;
}

// The tests share a temporary root that starts without a .osprey-root marker; a test that needs a
// source tree writes one.
class Locate : public ::testing::Test {
 protected:
  // Unset for each test, because a value from the developer's own shell would take part in the
  // lookup.
  ScopedEnv no_exe_{"OSPREY_EXE", std::nullopt};
  // It lies outside the repository so that a search up through the parent folders cannot meet the
  // real source tree's marker.
  TempDir root_ = TempDir::outside_repo();
  std::string cli_ = std::string(platform::cli_file_name());
};

TEST_F(Locate, BesideTheLauncherFirst) {
  const fs::path dir = root_.mkdir("install");
  // An empty file is enough: the lookup goes by presence, not by content.
  root_.write("install/" + cli_, "");
  auto found = locate_cli(dir);
  ASSERT_TRUE(found) << one_line(found.error());
  EXPECT_EQ(*found, dir / cli_);
}

TEST_F(Locate, OspreyExeMustNameAFile) {
  const fs::path dir = root_.mkdir("install");
  root_.write("install/" + cli_, "");
  // The first value is an existing folder and the second does not exist, yet both give the same
  // error. A usable program lies beside the launcher, so the failure also shows that a wrong
  // OSPREY_EXE is reported and not passed over.
  for (const fs::path& value : {root_.path(), root_ / "missing"}) {
    ScopedEnv exe("OSPREY_EXE", path_to_utf8(value));
    auto found = locate_cli(dir);
    ASSERT_FALSE(found);
    EXPECT_EQ(one_line(found.error()), fmt::format("OSPREY_EXE points at {}, which does not exist", path_to_utf8(value)));
  }
  // An empty value counts as unset, so the lookup goes on to the program beside the launcher.
  ScopedEnv empty("OSPREY_EXE", "");
  EXPECT_TRUE(locate_cli(dir));
}

TEST_F(Locate, SourceTreeBuild) {
  root_.write(".osprey-root", "");
  // The launcher's folder is two levels below the marker, so the root has to be found by walking
  // up.
  const fs::path launcher_dir = root_.mkdir("tools/launcher");
  auto not_built = locate_cli(launcher_dir);
  ASSERT_FALSE(not_built);
  EXPECT_EQ(one_line(not_built.error()),
            fmt::format("{} is not built yet. Build it with `cmake --build --preset {}` in {}.", cli_,
                        platform::build_preset(), path_to_utf8(root_.path())));

  const fs::path built =
      root_.write(fmt::format("build/{}/apps/osprey/{}", platform::build_preset(), cli_), "built");
  EXPECT_EQ(*locate_cli(launcher_dir), built);
  // With both present, the program beside the launcher wins over the one in the build tree.
  root_.write("tools/launcher/" + cli_, "");
  EXPECT_EQ(*locate_cli(launcher_dir), launcher_dir / cli_);
}

TEST_F(Locate, TheNewerOfTheReleaseAndTheDebugBuild) {
  root_.write(".osprey-root", "");
  const fs::path launcher_dir = root_.mkdir("tools/launcher");
  const std::string release(platform::build_preset());
  const fs::path released = root_.write(fmt::format("build/{}/apps/osprey/{}", release, cli_), "release");
  const fs::path debug = root_.write(fmt::format("build/{}-debug/apps/osprey/{}", release, cli_), "debug");
  // Times are set by hand, since two files written in quick succession may get equal or
  // unpredictable ones.
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Case {
    const char* name;
    fs::file_time_type release_time;
    fs::file_time_type debug_time;
    fs::path expected;
  };
  // On equal times the release build is chosen, so the debug build must be strictly newer to win.
  const Case cases[] = {
      {"debug newer", then, then + std::chrono::minutes(1), debug},
      {"release newer", then + std::chrono::minutes(1), then, released},
      {"equal times", then, then, released},
  };
  for (const auto& c : cases) {
    // Both times are set in each round, so nothing carries over from the case before.
    fs::last_write_time(released, c.release_time);
    fs::last_write_time(debug, c.debug_time);
    auto found = locate_cli(launcher_dir);
    ASSERT_TRUE(found) << c.name << ": " << one_line(found.error());
    EXPECT_EQ(*found, c.expected) << c.name;
  }
  // Only one present: that one, whichever it is.
  fs::remove(released);
  EXPECT_EQ(*locate_cli(launcher_dir), debug);
  root_.write(fmt::format("build/{}/apps/osprey/{}", release, cli_), "release");
  fs::remove(debug);
  EXPECT_EQ(*locate_cli(launcher_dir), released);
}

// The build puts the console program of the same build beside the
// launcher: found there wherever the build folder is, even outside the
// source tree.
TEST_F(Locate, TheLaunchersOwnBuild) {
  const fs::path build_dir = osprey::platform::path_from_utf8(OSPREY_LAUNCHER_BUILD_DIR);
  auto found = locate_cli(build_dir);
  ASSERT_TRUE(found) << one_line(found.error());
  EXPECT_EQ(*found, build_dir / cli_);
  // Comparing the bytes shows that the copy beside the launcher comes from the same build, not
  // merely that a file of that name exists.
  EXPECT_EQ(osprey::testing::read_file(*found), osprey::testing::read_file(testing::osprey_program()));
}

TEST_F(Locate, MissingAndUnknown) {
  // Without a marker above it the folder counts as an installation, so the message says to
  // reinstall and not to build.
  const fs::path dir = root_.mkdir("install");
  auto missing = locate_cli(dir);
  ASSERT_FALSE(missing);
  EXPECT_EQ(one_line(missing.error()),
            fmt::format("{} is missing from {}. Reinstall OSPREY PROJECT.", cli_, path_to_utf8(dir)));
  auto unknown = locate_cli(std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(one_line(unknown.error()), "The launcher's folder is unknown");
}

class Reports : public ::testing::Test {
 protected:
  // The script variable lives until the run has returned, which covers the whole life of the
  // child.
  Result<std::vector<Check>> doctor(std::string actions) {
    ScopedEnv env("STAND_IN_ACTIONS", std::move(actions));
    return run_doctor(testing::run_stand_in(), config_, dirs_);
  }
  Result<Disc> inspect(std::string actions) {
    ScopedEnv env("STAND_IN_ACTIONS", std::move(actions));
    return run_inspect(testing::run_stand_in(), config_, dirs_, "/disc.iso");
  }
  Config config_;
  Dirs dirs_{"/defaults/data", "/defaults/cache", "/defaults", false};
};

TEST_F(Reports, DoctorAndInspectAnswers) {
  // Exit code 2 with readable JSON still counts as an answer. An unknown state is kept as it came,
  // and the extra key is ignored.
  auto checks = doctor(
      R"(out:[{"id":"disk","title":"Disk","state":"strange","detail":"d","neededFor":"both","extra":1}]|exit:2)");
  ASSERT_TRUE(checks) << one_line(checks.error());
  ASSERT_EQ(checks->size(), 1u);
  EXPECT_EQ((*checks)[0].state, "strange");

  auto disc = inspect(
      R"(out:{"volume_id":"V","system_id":"S","boot2":"cdrom0:\\SLUS.27;1","version":null,"elf_sha1":"ab","game":null,"problems":["not the game"]}|exit:2)");
  ASSERT_TRUE(disc) << one_line(disc.error());
  // Comparing the dumped text also fixes the key order. The snake_case input keys come out in
  // camelCase, system_id is dropped, and videoMode is null because the input had none.
  EXPECT_EQ(disc_to_json(*disc).dump(),
            R"({"volumeId":"V","boot2":"cdrom0:\\SLUS.27;1","version":null,"videoMode":null,"elfSha1":"ab","game":null,"problems":["not the game"]})");
}

TEST_F(Reports, Failures) {
  struct Case {
    std::string actions;
    bool doctor;
    std::string message;
  };
  // With nothing on stderr, the message is a fallback that differs by command. In the last case
  // other required fields are absent too, but the duplicate is what gets reported.
  const Case cases[] = {
      {"exit:1", true, "The PC checks could not run"},
      {"exit:1", false, "The disc image could not be read"},
      {"err:Error: no disc image given: pass its path or set OSPREY_ISO|exit:1", false,
       "no disc image given: pass its path or set OSPREY_ISO"},
      {"err:boom|exit:101", true, "boom"},
      {"out:{}|exit:0", true, "Reading osprey's PC checks: invalid type: map, expected a sequence"},
      {R"(out:{"volume_id":"V","boot2":"B","problems":[]}|exit:0)", false,
       "Reading osprey's disc report: missing field `elf_sha1`"},
      {R"(out:{"volume_id":"V","volume_id":"W"})", false, "Reading osprey's disc report: duplicate field `volume_id`"},
  };
  for (const auto& c : cases) {
    const std::string message =
        c.doctor ? one_line(doctor(c.actions).error()) : one_line(inspect(c.actions).error());
    EXPECT_EQ(message, c.message) << c.actions;
  }
  // A program that cannot be started fails with its path in front; the rest of the text is left
  // open.
  auto missing = run_doctor("/no/such/osprey", config_, dirs_);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(one_line(missing.error()).starts_with("Running /no/such/osprey: ")) << one_line(missing.error());
}

TEST_F(Reports, ChildEnvironment) {
  // Set in the parent to show that it does not reach the child, which must print <unset>.
  ScopedEnv iso("OSPREY_ISO", "/leaked.iso");
  // Unset in the parent, so the 1 that the child prints must come from cli_command.
  ScopedEnv colour("NO_COLOR", std::nullopt);
  config_.paths.cache_dir = "/custom/cache";
  config_.graphics.frame_rate = 60;
  ScopedEnv env("STAND_IN_ACTIONS",
                "env:OSPREY_DATA_DIR|env:OSPREY_CACHE_DIR|env:NO_COLOR|env:OSPREY_ISO|env:OSPREY_FRAME_RATE|args");
  auto command = cli_command(testing::run_stand_in(), config_, dirs_);
  command.args = {"doctor", "--json"};
  auto ran = osprey::testing::run_captured(command);
  ASSERT_TRUE(ran) << ran.error().text;
  const fs::path data = "/defaults/data";
  // The child prints one line per action in script order, then its arguments. The data folder
  // comes from the defaults, while the cache folder and the frame rate come from the
  // configuration.
  EXPECT_EQ(ran->out, fmt::format("{}\n/custom/cache\n1\n<unset>\n60\ndoctor\n--json\n", path_to_utf8(data)));
}

TEST(RealOsprey, AnErrorReportBecomesTheSummary) {
  Config config;
  Dirs dirs{"/defaults/data", "/defaults/cache", "/defaults", false};
  TempDir dir = TempDir::outside_repo();
  const std::string iso = path_to_utf8(dir / "missing.iso");
  auto disc = run_inspect(testing::osprey_program(), config, dirs, iso);
  ASSERT_FALSE(disc);
  // Only the start is compared, because the cause after it is worded by the operating system.
  EXPECT_TRUE(one_line(disc.error()).starts_with(fmt::format("opening {}: ", iso))) << one_line(disc.error());
}

}  // namespace
}  // namespace osprey::launcher
