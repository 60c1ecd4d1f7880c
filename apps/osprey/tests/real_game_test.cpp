// The game built and run for real: the R5900 game program of the test support,
// mapped by the map stage from its own symbols (as Ghidra would list them),
// recompiled by the real ps2_recomp, staged by the staging code from the
// public PS2Recomp copy, built by the build step against PS2Recomp's real
// runtime with the real CMake, Ninja and g++, and started by `osprey run`
// under Xvfb.
//
// The public copy is older than the revision that the source patches are
// written for, so this stage is laid out by the staging code's own list and
// copy rules with no patches at all. The steps keep their folders in the
// build tree between runs (their stamps and Ninja skip what is current); the
// run gets a workspace of its own outside the source tree, as `run` demands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "known_game.hpp"
#include "osprey/core/file_text.hpp"
#include "osprey/elf/boot_elf.hpp"
#include "osprey/elf/sha1.hpp"
#include "osprey/funcs/map_stage.hpp"
#include "osprey/pipeline/game_build.hpp"
#include "osprey/pipeline/recompile.hpp"
#include "osprey/pipeline/staging.hpp"
#include "osprey/pipeline/workspace.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/system.hpp"
#include "osprey/testing/game_build_trees.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/r5900_symbols.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey_process.hpp"
#include "prepare_game.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using cli::testing::clean_env;
using cli::testing::Outcome;
using cli::testing::run_program;
using osprey::testing::read_file;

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

std::string read_or_throw(const fs::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + platform::path_to_utf8(path) + ": " + bytes.error().text);
  return std::move(*bytes);
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The steps of `prepare` from the map on, in the build tree, for the game program.
class RealGame {
 public:
  fs::path work = OSPREY_REAL_GAME_DIR;
  fs::path iso = work / "game.iso";
  pipeline::GameWorkspace steps = pipeline::workspace_paths(work, WORKSPACE_SERIAL);
  std::string elf_bytes = read_or_throw(platform::path_from_utf8(OSPREY_R5900_GAME_ELF));
  std::vector<osprey::testing::FunctionSymbol> symbols =
      osprey::testing::function_symbols(read_or_throw(platform::path_from_utf8(OSPREY_R5900_GAME_NM)));

  RealGame() {
    for (const auto& folder : {steps.ghidra, steps.map, steps.recomp, steps.stage, steps.build}) {
      fs::create_directories(folder);
    }
  }

  /// The disc image: SYSTEM.CNF and the game program as its boot executable.
  void write_disc() const {
    auto written = osprey::testing::IsoWriter()
                       .file("SYSTEM.CNF", std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\n")
                       .file(TEST_GAME_SERIAL, std::string_view(elf_bytes))
                       .write(iso);
    ASSERT_TRUE(written) << written.error().message();
  }

  /// Map and recompile: the symbols stand in for Ghidra's list, and the
  /// stubs list binds guest_puts and guest_exit to the runtime's stubs.
  void recompile() const {
    ASSERT_FALSE(symbols.empty());
    const fs::path ghidra_csv = steps.ghidra / "ghidra-functions.csv";
    osprey::testing::write_file(ghidra_csv, osprey::testing::ghidra_function_list(symbols));
    auto elf = elf::read_boot_elf(as_bytes(elf_bytes));
    ASSERT_TRUE(elf) << elf.error().message();
    const iso::CodeLayout layout{.code = {symbols.front().start, symbols.back().start + symbols.back().size}};
    const auto rows = funcs::build_function_map(*elf, ghidra_csv, steps.map, layout);
    ASSERT_TRUE(rows) << rows.error().message();

    std::vector<std::string> stubs;
    for (const auto& [handler, guest] : {std::pair{"puts", "guest_puts"}, std::pair{"exit", "guest_exit"}}) {
      const auto* symbol = osprey::testing::find_symbol(symbols, guest);
      ASSERT_NE(symbol, nullptr) << guest;
      stubs.push_back(fmt::format("{}@0x{:08x}", handler, symbol->start));
    }
    const pipeline::RecompileInput input{platform::path_from_utf8(OSPREY_R5900_GAME_ELF), elf->sha1,
                                         steps.map / std::string(funcs::FUNCTIONS_CSV), std::move(stubs), *rows};
    const auto recompiled = pipeline::run_recompiler(platform::path_from_utf8(OSPREY_REAL_PS2RECOMP), input, steps.recomp);
    ASSERT_TRUE(recompiled) << recompiled.error().message();
  }

  /// The stage by the staging code's layout and copy rules, without patches.
  void stage() const {
    const pipeline::StageSources sources{platform::path_from_utf8(OSPREY_PS2RECOMP_TEST_SOURCES),
                                         platform::path_from_utf8(OSPREY_RUNTIME_HOST), steps.recomp / "src"};
    auto list = pipeline::staging_list(sources, steps.stage);
    ASSERT_TRUE(list) << list.error().message();
    const auto staged = pipeline::stage_files(*list, steps.stage, pipeline::SourcePatcher{},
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
        work / "Installer" / "vswhere.exe", platform::path_from_utf8(OSPREY_RUNTIME_HOST)};
    osprey::testing::install_cmd_shell(work / "bin");
    const osprey::testing::ScopedEnv path(
        "PATH", platform::path_to_utf8(work / "bin") + ":" + platform::get_env("PATH").value_or(""));
    auto exe = pipeline::build_game_with([&] { return Result<pipeline::GameBuildTools>(tools); }, steps, work / "deps");
    EXPECT_TRUE(exe) << exe.error().message() << "\n" << fmt::format("{}", fmt::join(exe.error().causes(), "\n"));
    return exe.value_or(fs::path());
  }
};

/// A cache and data folder outside the source tree for `run`, whose
/// workspace holds the extracted disc (by `prepare --until extract`) and the
/// game that the build step made.
struct RunFolders {
  osprey::testing::TempDir dir = osprey::testing::TempDir::outside_repo();
  platform::Environment env = clean_env();
  fs::path root = dir / "cache" / WORKSPACE_SERIAL;

  RunFolders() {
    env.set("NO_COLOR", "1");
    env.set("OSPREY_CACHE_DIR", platform::path_to_utf8(dir / "cache"));
    env.set("OSPREY_DATA_DIR", platform::path_to_utf8(dir / "data"));
  }

  Outcome osprey(std::vector<std::string> args) const {
    return run_program(OSPREY_TEST_REAL_GAME_EXE, std::move(args), env);
  }

  /// `osprey run` under Xvfb, the whole process group ended after RUN_SECONDS.
  Outcome run_game(const fs::path& iso) const {
    return run_program("timeout", {"-k", "10", std::to_string(RUN_SECONDS), OSPREY_XVFB_RUN, "-a", "-s",
                                   "-screen 0 1280x1024x24", OSPREY_TEST_REAL_GAME_EXE, "run", platform::path_to_utf8(iso)},
                       env);
  }

  std::string game_log() const { return read_file(dir / "data" / "logs" / "osprey-game.log"); }
};

TEST(RealGame, TheRecompiledProgramRunsAndItsExitCodeReachesOsprey) {
  const RealGame game;
  ASSERT_NO_FATAL_FAILURE(game.write_disc());
  ASSERT_NO_FATAL_FAILURE(game.recompile());
  ASSERT_NO_FATAL_FAILURE(game.stage());
  const fs::path exe = game.build();
  ASSERT_FALSE(exe.empty());

  const RunFolders folders;
  const Outcome extracted = folders.osprey({"prepare", platform::path_to_utf8(game.iso), "--until", "extract"});
  ASSERT_EQ(extracted.code, 0) << extracted.err;
  fs::create_directories(folders.root / "build");
  fs::copy_file(exe, folders.root / "build" / "osprey-game.exe");

  const Outcome ran = folders.run_game(game.iso);
  EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_THAT(ran.out, HasSubstr(std::string(GUEST_LINE) + "\n"));
  EXPECT_THAT(folders.game_log(), HasSubstr(std::string(GUEST_LINE) + "\n"));
  EXPECT_THAT(ran.err, HasSubstr("run: the game exited (exit code: 0)"));

  // The runtime refuses a boot executable that is no ELF: the game's own
  // failure code is what `run` ends with.
  osprey::testing::write_file(folders.root / "disc" / TEST_GAME_SERIAL, "not an ELF file");
  const Outcome refused = folders.run_game(game.iso);
  EXPECT_EQ(refused.code, 1) << refused.out << refused.err;
  EXPECT_THAT(refused.out, HasSubstr("[osprey] the boot ELF could not be loaded"));
  EXPECT_THAT(refused.err, HasSubstr("run: the game exited (exit code: 1)"));
}

}  // namespace
}  // namespace osprey::cli
