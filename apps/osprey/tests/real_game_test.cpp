// The game built and run for real. osprey-test-real-game prepares the disc of
// the R5900 game program up to the recompile step (the Ghidra stand-in lists
// the program's own symbols, PS2Recomp's real ps2_recomp recompiles it, the
// record's bindings of the runtime's puts and exit reach its stubs list);
// the staging code stages PS2Recomp's public copy, the generated code and
// runtime/main.cpp; the build step builds the game against the real runtime
// with the real CMake, Ninja and g++; and `osprey run` starts it under Xvfb.
//
// The public copy is older than the revision that the source patches are
// written for, so the stage is laid out by the staging code's own list and
// copy rules with no patches at all (staging_list and stage_files with an
// empty patcher), not by `prepare`'s stage step. The stage and the build
// folder stay in the build tree between runs, where staging rewrites nothing
// that is current and Ninja rebuilds nothing; the workspace that `prepare`
// and `run` use lies outside the source tree, as they demand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "known_game.hpp"
#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/staging.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/game_build_trees.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"
#include "osprey/testing/toolchain_trees.hpp"
#include "osprey_process.hpp"
#include "prepare_game.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using cli::testing::clean_env;
using cli::testing::native_text;
using cli::testing::Outcome;
using cli::testing::run_program;
using osprey::testing::read_file;

const fs::path OSPREY_REAL_GAME = OSPREY_TEST_REAL_GAME_EXE;
/// What the guest prints through the runtime's puts.
constexpr std::string_view GUEST_LINE = "osprey game: sum=5050";
/// Seconds that one run of the game may take, Xvfb's start included.
constexpr int RUN_SECONDS = 120;

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::istringstream in{std::string(text)};
  for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
  return parts;
}

struct RealGame {
  /// In the build tree, kept between runs: the disc image, the stage, the
  /// game's build folder and FetchContent's folder.
  fs::path work = OSPREY_REAL_GAME_DIR;
  fs::path iso = work / "game.iso";
  pipeline::GameWorkspace built{.stage = work / "stage", .build = work / "build"};
  /// Outside the source tree, new each run: the cache and data folders.
  osprey::testing::TempDir dir = osprey::testing::TempDir::outside_repo();
  fs::path root = dir / "cache" / WORKSPACE_SERIAL;
  platform::Environment env = clean_env();

  RealGame() {
    for (const auto& folder : {built.stage, built.build}) fs::create_directories(folder);
    auto written = osprey::testing::IsoWriter()
                       .file("SYSTEM.CNF", std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\n")
                       .file(TEST_GAME_SERIAL, read_file(OSPREY_R5900_GAME_ELF))
                       .write(iso);
    EXPECT_TRUE(written) << written.error().message();
    env.set("NO_COLOR", "1");
    env.set("OSPREY_CACHE_DIR", native_text(dir / "cache"));
    env.set("OSPREY_DATA_DIR", native_text(dir / "data"));
    // The repository is the resources root: its runtime/ is the runtime host.
    env.set("OSPREY_RESOURCES", OSPREY_SOURCE_ROOT);
    env.set("OSPREY_PS2RECOMP_EXE", OSPREY_REAL_PS2RECOMP);
    env.set("OSPREY_PS2RECOMP_SRC", OSPREY_PS2RECOMP_TEST_SOURCES);
    env.set("OSPREY_GHIDRA_DIR", native_text(osprey::testing::make_ghidra_install(dir / "ghidra_12.1_PUBLIC")));
    env.set("JAVA_HOME", native_text(osprey::testing::make_jdk(dir / "jdk-21.0.5", "21.0.5")));
    env.set(osprey::testing::stand_in_knob("analyzeheadless", "SYMBOLS"), OSPREY_R5900_GAME_NM);
  }

  Outcome osprey(std::vector<std::string> args) const { return run_program(OSPREY_REAL_GAME, std::move(args), env); }

  /// The stage by the staging code's layout and copy rules, without patches.
  void stage() const {
    const pipeline::StageSources sources{platform::path_from_utf8(OSPREY_PS2RECOMP_TEST_SOURCES),
                                         fs::path(OSPREY_SOURCE_ROOT) / "runtime", root / "recomp" / "src"};
    auto list = pipeline::staging_list(sources, built.stage);
    ASSERT_TRUE(list) << list.error().message();
    const auto staged = pipeline::stage_files(*list, built.stage, pipeline::SourcePatcher{},
                                              pipeline::stage_workers(platform::processor_count()));
    ASSERT_TRUE(staged) << staged.error().message();
  }

  /// The build step, with a Visual Studio tree whose cmake.exe is the real
  /// CMake and points FetchContent at the unpacked runtime sources.
  fs::path build() const {
    const std::string jobs = OSPREY_REAL_GAME_JOBS;
    const pipeline::GameBuildTools tools{
        osprey::testing::make_real_build_visual_studio(
            work / "vs", split(OSPREY_RUNTIME_FETCH_ARGS, '|'),
            jobs.empty() ? std::nullopt : std::optional<unsigned>(std::stoul(jobs))),
        work / "Installer" / "vswhere.exe", fs::path(OSPREY_SOURCE_ROOT) / "runtime"};
    osprey::testing::install_cmd_shell(work / "bin");
    const osprey::testing::ScopedEnv path(
        "PATH", platform::path_to_utf8(work / "bin") + ":" + platform::get_env("PATH").value_or(""));
    auto exe = pipeline::build_game_with([&] { return Result<pipeline::GameBuildTools>(tools); }, built, work / "deps");
    EXPECT_TRUE(exe) << exe.error().message() << "\n" << fmt::format("{}", fmt::join(exe.error().causes(), "\n"));
    return exe.value_or(fs::path());
  }

  /// `osprey run` under Xvfb, the whole process group ended after RUN_SECONDS.
  Outcome run_game() const {
    return run_program("timeout",
                       {"-k", "10", std::to_string(RUN_SECONDS), OSPREY_XVFB_RUN, "-a", "-s", "-screen 0 1280x1024x24",
                        OSPREY_REAL_GAME.string(), "run", platform::path_to_utf8(iso)},
                       env);
  }

  std::string game_log() const { return read_file(dir / "data" / "logs" / "osprey-game.log"); }
};

TEST(RealGame, TheRecompiledProgramRunsAndItsExitCodeReachesOsprey) {
  const RealGame game;
  const Outcome prepared = game.osprey({"prepare", platform::path_to_utf8(game.iso), "--until", "recompile"});
  ASSERT_EQ(prepared.code, 0) << prepared.out << prepared.err << read_file(game.root / "recomp" / "ps2_recomp.log");
  ASSERT_NO_FATAL_FAILURE(game.stage());
  const fs::path exe = game.build();
  ASSERT_FALSE(exe.empty());
  fs::copy_file(exe, game.root / "build" / "osprey-game.exe");

  const Outcome ran = game.run_game();
  EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_THAT(ran.out, HasSubstr(std::string(GUEST_LINE) + "\n"));
  EXPECT_THAT(game.game_log(), HasSubstr(std::string(GUEST_LINE) + "\n"));
  EXPECT_THAT(ran.err, HasSubstr("run: the game exited (exit code: 0)"));

  // The runtime refuses a boot executable that is no ELF: the game's own
  // failure code is what `run` ends with.
  osprey::testing::write_file(game.root / "disc" / TEST_GAME_SERIAL, "not an ELF file");
  const Outcome refused = game.run_game();
  EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
  EXPECT_THAT(refused.out, HasSubstr("[osprey] the boot ELF could not be loaded"));
  EXPECT_THAT(refused.err, HasSubstr("run: the game exited (exit code: 1)"));
}

}  // namespace
}  // namespace osprey::cli
