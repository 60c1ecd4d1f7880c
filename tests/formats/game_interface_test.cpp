// The game's command line and environment. The command line: written by
// `run`'s command builder, read by the runtime host's main (built against a
// stand-in runtime). The environment: the graphics settings written by the
// launcher, the frame limit by `run` from the launcher's frame rate, read by
// the patched runtime's own code for its display settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game_command.hpp"
#include "osprey/iso/game.hpp"
#include "osprey/pipeline/source_patch.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/game_host.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey_game_interface.h"
#include "settings/config.hpp"

namespace osprey {
namespace {

namespace fs = std::filesystem;
using testing::generic_utf8;
using testing::TempDir;

testing::Captured run(const platform::Command& command) {
  auto captured = testing::run_game_host(command);
  EXPECT_TRUE(captured) << "cannot start " << platform::path_to_utf8(command.program);
  return captured ? *captured : testing::Captured{};
}

TEST(GameCommandLine, WhatRunWritesTheGameReadsBack) {
  // Folders under a user's profile may hold blanks and any script; a title
  // may hold quotes and end in a backslash, which Windows' quoting doubles.
  struct Case {
    std::string_view folder;
    std::string title;
  };
  const Case cases[] = {
      {"plain", "Manhunt"},
      {"Spiel \xC3\xA9 \xD0\xB6", "Man \"hunt\" | cut\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const TempDir dir;
    const fs::path root = dir.mkdir(platform::path_from_utf8(c.folder));
    const fs::path elf = dir.write(root / "disc" / "SLUS_208.27", "ELF");
    const fs::path iso = dir.write(root / "game.iso", "ISO");
    const fs::path memcards = dir.mkdir(root / "memcards" / "SLUS_208.27");

    // The host stands where the built game would: the game runs in its folder.
    const platform::Command command = cli::game_command({OSPREY_GAME_HOST, elf, iso, memcards, c.title, {}});
    EXPECT_EQ(command.cwd, fs::path(OSPREY_GAME_HOST).parent_path());
    const testing::Captured result = run(command);
    ASSERT_EQ(result.code, 0) << result.err;
    const auto lines = testing::lines_of(result.out);
    ASSERT_EQ(lines.size(), 5u) << result.out;
    EXPECT_EQ(lines[1], "initialize OSPREY PROJECT | " + c.title);
    EXPECT_EQ(lines[2], "loadELF " + generic_utf8(elf));
    EXPECT_EQ(lines[3], "setIoPaths elf=" + generic_utf8(elf) + " cd=" + generic_utf8(root / "disc") +
                            " mc=" + generic_utf8(memcards) + " image=" + generic_utf8(iso));
  }
}

TEST(GameCommandLine, RelativePathsReachTheGameAbsolute) {
  // The game runs in its own folder, so a path relative to osprey's would
  // name another file there.
  const TempDir dir;
  const fs::path elf = dir.write("disc/SLUS_208.27", "ELF");
  const fs::path iso = dir.write("game.iso", "ISO");
  const fs::path relative_iso = iso.lexically_relative(fs::current_path());
  if (relative_iso.empty() || relative_iso.is_absolute()) GTEST_SKIP() << "no relative path to " << iso;
  const testing::Captured result = run(cli::game_command({OSPREY_GAME_HOST, elf, relative_iso, dir / "mc", "Game", {}}));
  ASSERT_EQ(result.code, 0) << result.err;
  const auto lines = testing::lines_of(result.out);
  ASSERT_EQ(lines.size(), 5u) << result.out;
  const std::string head = "run mc=" + generic_utf8(dir / "mc") + " image=";
  ASSERT_TRUE(lines.back().starts_with(head)) << lines.back();
  const fs::path received = platform::path_from_utf8(lines.back().substr(head.size()));
  EXPECT_TRUE(received.is_absolute()) << received;
  EXPECT_TRUE(fs::equivalent(received, iso)) << received;
}

// The display settings' reader is the patch table's code; only the native
// build has a compiler to build it with.
#ifdef OSPREY_HOST_CXX

/// The replacement text that defines the patched runtime's display settings.
std::string display_settings_code() {
  for (const pipeline::SourcePatch& patch : pipeline::SOURCE_PATCHES) {
    if (patch.replace.find("struct OspreyVideo") != std::string_view::npos) return std::string(patch.replace);
  }
  ADD_FAILURE() << "no entry of the patch table defines OspreyVideo";
  return {};
}

/// Builds a program that prints the display settings the game reads from
/// its environment. The code follows the anchor's two lines in the runtime,
/// which the prelude opens.
fs::path build_display_settings_reader(const TempDir& dir) {
  const std::string source =
      "#include <algorithm>\n#include <climits>\n#include <cstdint>\n#include <cstdio>\n#include <cstdlib>\n"
      "#include <cstring>\n#define DEFAULT_DISPLAY_HEIGHT 480\n#if 1\n" +
      display_settings_code() +
      "\nint main()\n{\n    const OspreyVideo &v = ospreyVideo();\n"
      "    std::printf(\"fullscreen=%d vsync=%d smooth=%d fpsCounter=%d stretch=%d scale=%d \"\n"
      "                \"frameLimitAddress=%x frameLimit=%d\\n\", v.fullscreen, v.vsync, v.smooth, v.fpsCounter,\n"
      "                v.stretch, v.scale, static_cast<unsigned>(v.frameLimitAddress), v.frameLimit);\n"
      "    return static_cast<int>(g_ospreyFlips);\n}\n";
  const fs::path cpp = dir.write("display_settings.cpp", source);
  const fs::path exe = dir / "display_settings";
  const testing::Captured built = run({.program = OSPREY_HOST_CXX, .args = {"-std=c++20", "-o", exe.string(), cpp.string()}});
  EXPECT_EQ(built.code, 0) << built.err;
  return exe;
}

TEST(GameEnvironment, TheLaunchersSettingsAndRunsFrameLimitAreWhatTheGameReads) {
  const TempDir dir;
  const fs::path reader = build_display_settings_reader(dir);
  const std::uint32_t frame_limit = iso::SUPPORTED_GAMES.front().frame_limit.value();

  struct Case {
    const char* name;
    launcher::Graphics graphics;
    std::string read;
  };
  const Case cases[] = {
      {"the defaults", {},
       "fullscreen=0 vsync=1 smooth=1 fpsCounter=0 stretch=0 scale=2 frameLimitAddress=0 frameLimit=0"},
      {"every setting changed", {true, 9, "stretch", false, false, 60, true},
       "fullscreen=1 vsync=0 smooth=0 fpsCounter=1 stretch=1 scale=4 frameLimitAddress=548960 frameLimit=1"},
      {"values outside the choices", {false, 0, "Stretch", true, true, 45, false},
       "fullscreen=0 vsync=1 smooth=1 fpsCounter=0 stretch=0 scale=1 frameLimitAddress=0 frameLimit=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The launcher's variables reach osprey's environment, which reads the
    // frame rate from them and passes them all on to the game.
    const auto graphics = launcher::graphics_env(c.graphics);
    platform::Environment env = platform::Environment::current();
    for (const std::string_view name : {game_env::FRAME_LIMIT_ADDR, game_env::FRAME_LIMIT}) env.remove(name);
    for (const auto& [name, value] : graphics) env.set(name, value);
    for (const auto& [name, value] : cli::frame_limit_env(env.get(game_env::FRAME_RATE), frame_limit)) {
      env.set(name, value);
    }
    const testing::Captured read = run({.program = reader, .env = env});
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, c.read + "\n");
  }
}

#endif

}  // namespace
}  // namespace osprey
