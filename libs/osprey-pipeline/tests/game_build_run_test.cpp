// The build step on a staged tree: the real CMake, Ninja and compiler on
// POSIX (through the stand-in Visual Studio tree), the cmake stand-in on Windows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/staging.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/leftover.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/game_build_trees.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey/testing/tool_stand_in.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using osprey::testing::lines_of;
using osprey::testing::read_file;
using osprey::testing::ScopedEnv;
using osprey::testing::TempDir;
using ::testing::Contains;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A staged tree in a temporary folder, ready to be built. The member order matters: workspace and
// tools are made from dir, so dir comes first, and path comes last so that its scope ends before
// that of the folder it points into.
struct BuildFixture {
  TempDir dir = TempDir::outside_repo();
  GameWorkspace workspace = workspace_paths(dir.path(), "SLUS_208.27");
  GameBuildTools tools{osprey::testing::make_build_visual_studio(dir / "vs"),
                       dir / "Installer" / "vswhere.exe",
                       osprey::testing::make_buildable_runtime_host(dir / "host")};
  std::optional<ScopedEnv> path;

  // Writes a minimal set of generated sources and stages it with the checkout and the host. The
  // result is checked with EXPECT_TRUE because gtest's ASSERT macros return from the function,
  // which a constructor does not allow.
  BuildFixture() {
    for (const auto& folder : {workspace.stage, workspace.build}) fs::create_directories(folder);
    if (osprey::testing::install_cmd_shell(dir / "bin")) {
      // The installed shell's folder goes first so that it wins the lookup, and the old PATH stays
      // behind it so that other tools are still found. The guard sits in an optional because PATH
      // is left alone when no shell is installed.
      path.emplace("PATH", platform::path_to_utf8(dir / "bin") + ":" + platform::get_env("PATH").value_or(""));
    }
    dir.write("recomp/src/ps2_recompiled_functions.h", "#pragma once\nint osprey_func_0();\n");
    dir.write("recomp/src/ps2_recompiled_stubs.h", "#pragma once\n");
    dir.write("recomp/src/register_functions.cpp",
              "#include \"ps2_recompiled_functions.h\"\nint osprey_register_functions() { return osprey_func_0(); }\n");
    dir.write("recomp/src/func_0.cpp", "int osprey_func_0() { return 100; }\n");
    const StageSources sources{osprey::testing::make_buildable_checkout(dir / "ps2recomp"), tools.runtime_host,
                               dir / "recomp" / "src"};
    ::testing::internal::CaptureStdout();
    const auto staged = stage_build_tree(sources, workspace.stage);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(staged) << staged.error().message();
  }

  // Runs the build step with stdout captured and pairs its result with the progress lines. A
  // second call on the same fixture finds the build folder as the first call left it. gtest allows
  // one stdout capture at a time, so a caller must not have its own open.
  std::pair<Result<fs::path>, std::vector<std::string>> build() const {
    ::testing::internal::CaptureStdout();
    auto exe = build_game_with([this] { return Result<GameBuildTools>(tools); }, workspace, dir / "deps");
    return {std::move(exe), lines_of(::testing::internal::GetCapturedStdout())};
  }
};

TEST(BuildGameRun, ConfiguresOnceBuildsAndReportsProgress) {
  const BuildFixture f;
  const fs::path exe_path = f.workspace.build / "osprey-game.exe";
  auto [exe, lines] = f.build();
  ASSERT_TRUE(exe) << exe.error().message() << "\n" << fmt::format("{}", fmt::join(exe.error().causes(), "\n"));
  EXPECT_EQ(*exe, exe_path);
  // Stops the test here on short output, since the indexing below would otherwise read past the
  // end.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "PROGRESS 0/1 build: loading the Visual Studio C++ environment");
  EXPECT_EQ(lines[1], "PROGRESS 0/1 build: configuring (the first time downloads raylib and imgui)");
  // The total is left open, as it depends on how many steps Ninja plans; only the first step's
  // number is fixed.
  EXPECT_THAT(lines, Contains(AllOf(StartsWith("PROGRESS 1/"), HasSubstr(" build: compiling 1 of "))));
  EXPECT_EQ(lines.back(), "PROGRESS 1/1 build: built " + platform::path_to_utf8(exe_path));
  EXPECT_THAT(read_file(f.workspace.build / "build.log"), HasSubstr("[1/"));
  EXPECT_FALSE(read_file(f.workspace.build / "configure.log").empty());

  if (osprey::testing::builds_for_real()) {
    // The built game is a real program made from the staged and generated sources.
    platform::Command game{.program = exe_path};
    auto ran = osprey::testing::run_captured(game);
    ASSERT_TRUE(ran);
    EXPECT_THAT(ran->out, HasSubstr("sum=142\n"));
  }

  // The second build skips the configure run and Ninja has nothing to do.
  fs::remove(f.workspace.build / "configure.log");
  auto [again, again_lines] = f.build();
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_THAT(again_lines, Not(Contains(HasSubstr("configuring"))));
  // Any line about compiling must be one that counts 0 steps; a line such as "compiling 1 of 3"
  // would mean that something was rebuilt.
  EXPECT_THAT(again_lines, Not(Contains(AllOf(HasSubstr("compiling "), Not(HasSubstr("compiling 0 of"))))));
  // This also needs build.log to start afresh on each run, or "Building" lines kept from the first
  // build would match.
  EXPECT_THAT(read_file(f.workspace.build / "build.log"), Not(HasSubstr("Building")));
  EXPECT_FALSE(fs::exists(f.workspace.build / "configure.log"));
  EXPECT_THAT(read_file(f.workspace.build / "build.log"), HasSubstr("no work to do"));
}

TEST(BuildGameRun, AProcessLeftHoldingCMakesOutputNoLongerHoldsTheStep) {
  // Both CMake runs leave a process behind holding their output for a
  // minute, as MSVC's compiler leaves mspdbsrv.exe: the cmake stand-in on
  // every system here.
  const BuildFixture f;
  const fs::path vs = osprey::testing::make_build_visual_studio(f.dir / "vs with stand-in", false);
  osprey::testing::install_stand_in(vs / "Common7" / "IDE" / "CommonExtensions" / "Microsoft" / "CMake" / "CMake" /
                                    "bin" / "cmake.exe");
  const GameBuildTools tools{vs, f.tools.vswhere, f.tools.runtime_host};
  const ScopedEnv leave("STANDIN_CMAKE_LEAVE_MS", "60000");
  // Declared after f and so destroyed before it, while the folder with the pid file still exists.
  const osprey::testing::LeftoverEnder leftover(f.dir / "leftover.pid");
  const ScopedEnv pid("STANDIN_CMAKE_LEAVE_PID", platform::path_to_utf8(leftover.pid_file()));
  ::testing::internal::CaptureStdout();
  const auto started = std::chrono::steady_clock::now();
  // Calls the step directly because f.build() would pass the fixture's own tools instead of the
  // local ones.
  auto exe = build_game_with([&] { return Result<GameBuildTools>(tools); }, f.workspace, f.dir / "deps");
  const auto took = std::chrono::steady_clock::now() - started;
  const auto lines = lines_of(::testing::internal::GetCapturedStdout());
  ASSERT_TRUE(exe) << exe.error().message();
  // The processes left behind hold the output for 60 seconds, so a step that waited for the end of
  // that output could not finish within 30.
  EXPECT_LT(took, std::chrono::seconds(30));
  // Letting go early must not lose output: the last status line still reaches both the progress
  // lines and the log.
  EXPECT_THAT(lines, Contains("PROGRESS 2/2 build: compiling 2 of 2"));
  EXPECT_THAT(read_file(f.workspace.build / "build.log"), HasSubstr("[2/2] Linking"));
  EXPECT_EQ(leftover.ids().size(), 2u) << "one for each run";
}

TEST(BuildGameRun, FailedConfigureNamesItsLog) {
  const BuildFixture f;
  // A host project that CMake refuses (POSIX), or the stand-in told to fail.
  f.dir.write("host/CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nmessage(FATAL_ERROR \"host broken\")\n");
  const ScopedEnv knob("STANDIN_CMAKE_CONFIGURE_EXIT", "1");
  auto [exe, lines] = f.build();
  ASSERT_FALSE(exe);
  EXPECT_EQ(exe.error().message(), "configuring the game build with CMake");
  ASSERT_EQ(exe.error().causes().size(), 1u);
  const std::string log = platform::path_to_utf8(f.workspace.build / "configure.log");
  EXPECT_THAT(exe.error().causes()[0], StartsWith("failed (exit code: 1); the log is " + log + ".\nLast lines:\n"));
  // No build.log shows that the build run was not started after the failed configure.
  EXPECT_FALSE(fs::exists(f.workspace.build / "build.log"));
}

// Puts a link where configure.log belongs and a FIFO where build.log belongs. Writing through the
// link would overwrite a file elsewhere, and opening a FIFO for writing can block until something
// reads it, so both have to be removed before the logs are created.
TEST(BuildGameRun, ForeignEntriesAtTheLogsAreReplacedByTheLogs) {
  const BuildFixture f;
  const fs::path configure_log = f.workspace.build / "configure.log";
  const fs::path build_log = f.workspace.build / "build.log";
  const fs::path target = f.dir.write("kept/kept.txt", "kept");
  const bool linked = osprey::testing::make_file_link(target, configure_log);
  const bool fifo = osprey::testing::make_fifo(build_log);
  // Skips only when neither entry could be made. With just one of them the test goes on, and the
  // checks on the warnings below cover the one that exists.
  if (!linked && !fifo) GTEST_SKIP() << osprey::testing::NO_LINKS_HERE;
  ::testing::internal::CaptureStderr();
  auto [exe, lines] = f.build();
  const std::string warned = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(exe) << exe.error().message();
  for (const fs::path& log : {configure_log, build_log}) {
    // symlink_status does not follow links, so a link left at the path fails here even if it
    // points to a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(log))) << log;
    EXPECT_FALSE(read_file(log).empty()) << log;
  }
  if (linked) {
    EXPECT_THAT(warned, HasSubstr("build: removed the link " + platform::path_to_utf8(configure_log)));
  }
  if (fifo) {
    EXPECT_THAT(warned, HasSubstr("build: removed " + platform::path_to_utf8(build_log) + ", a FIFO"));
  }
  // The link itself was removed, and nothing was written through it to its target.
  EXPECT_EQ(read_file(target), "kept");
}

}  // namespace
}  // namespace osprey::pipeline
