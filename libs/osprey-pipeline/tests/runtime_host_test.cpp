// The runtime host's command line, run against a stand-in runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/testing/game_host.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::pipeline {
namespace {

namespace fs = std::filesystem;
using testing::generic_utf8;
using testing::TempDir;

/// A disc, an image and a memory card folder in `folder` (UTF-8) of a fresh folder.
struct Host {
  // Declared before root, since members are initialised in declaration order and root is a folder
  // made inside dir.
  TempDir dir;
  fs::path root;
  std::string elf, image, mc;

  explicit Host(std::string_view folder = "") : root(dir.mkdir(platform::path_from_utf8(folder))) {
    // The contents are placeholders. The tests look at paths, exit codes and printed lines, so the
    // files need only exist, and be a file or a folder as the option expects.
    testing::write_file(root / "disc" / "SLUS_208.27", "ELF");
    testing::write_file(root / "game.iso", "ISO");
    fs::create_directories(root / "memcards" / "SLUS_208.27");
    elf = generic_utf8(root / "disc" / "SLUS_208.27");
    image = generic_utf8(root / "game.iso");
    mc = generic_utf8(root / "memcards" / "SLUS_208.27");
  }

  testing::Captured run(std::vector<std::string> args, std::string fail = "") const {
    platform::Command command{.program = OSPREY_GAME_HOST, .args = std::move(args)};
    auto env = platform::Environment::current();
    // A value inherited from the shell would make runs fail that ask for no failure, so it is
    // dropped from the copied environment before the wanted one is set.
    env.remove("OSPREY_STAND_IN_FAIL");
    if (!fail.empty()) env.set("OSPREY_STAND_IN_FAIL", fail);
    command.env = env;
    auto captured = testing::run_game_host(command);
    EXPECT_TRUE(captured) << "the host did not start";
    return captured ? *captured : testing::Captured{};
  }
};

TEST(RuntimeHost, HandsTheOptionsToTheRuntimeAndKeepsTheGivenFolders) {
  // Folders under a user's profile may be named in any script: the options
  // are UTF-8 (on Windows through the code-page manifest) and reach the
  // runtime's paths unchanged.
  for (const std::string_view folder : {"", "Spiel \xC3\xA9 \xD0\xB6"}) {
    SCOPED_TRACE(folder);
    const Host host(folder);
    const auto result = host.run(
        {"--elf", host.elf, "--cd-image", host.image, "--mc-root", host.mc, "--title", "OSPREY PROJECT | Game"});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto lines = testing::lines_of(result.out);
    // Must stop the test on a mismatch, because lines[0] to lines[4] are read below.
    ASSERT_EQ(lines.size(), 5u) << result.out;
    EXPECT_EQ(lines[1], "initialize OSPREY PROJECT | Game");
    EXPECT_EQ(lines[2], "loadELF " + host.elf);
    // Loading derives the folders from the ELF's; the host puts back the given ones.
    const std::string disc = generic_utf8(host.root / "disc");
    // No option names the disc folder: cd= is the folder that holds the ELF, here root/disc for
    // root/disc/SLUS_208.27. The mc= value has to be the folder given with --mc-root.
    EXPECT_EQ(lines[3], "setIoPaths elf=" + host.elf + " cd=" + disc + " mc=" + host.mc + " image=" + host.image);
    EXPECT_EQ(lines[0], lines[3]) << "the paths are set before initialising too";
    EXPECT_EQ(lines[4], "run mc=" + host.mc + " image=" + host.image);
  }
}

TEST(RuntimeHost, RefusesABadCommandLineWithItsReason) {
  const Host host;
  const std::string missing = generic_utf8(host.root / "missing.iso");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Besides missing, empty and unknown arguments, the last three cases give paths of the wrong
  // kind: a folder as the ELF, a disc image that was never created and a file as the memory card
  // root.
  const std::vector<Case> cases = {
      {{}, "--elf is required"},
      {{"--cd-image", host.image}, "--elf is required"},
      {{"--elf"}, "--elf needs a value"},
      {{"--elf", host.elf, "--title"}, "--title needs a value"},
      {{"--elf", ""}, "--elf needs a value that is not empty"},
      {{"--elf", host.elf, "--fullscreen"}, "unknown argument '--fullscreen'"},
      {{host.elf}, "unknown argument '" + host.elf + "'"},
      {{"--elf", generic_utf8(host.root / "disc")}, "the boot ELF " + generic_utf8(host.root / "disc") + " is not a file"},
      {{"--elf", host.elf, "--cd-image", missing}, "the disc image " + missing + " is not a file"},
      {{"--elf", host.elf, "--mc-root", host.image}, "the memory card root " + host.image + " is not a folder"},
  };
  for (const Case& c : cases) {
    const auto result = host.run(c.args);
    EXPECT_EQ(result.code, 2) << c.message;
    EXPECT_EQ(result.out, "") << "the runtime is not started: " << c.message;
    // rfind from position 0 can match only at the very start, so the reason has to be the first
    // line of stderr. The closing "\n" keeps "--elf needs a value" from passing when the longer
    // "--elf needs a value that is not empty" was printed.
    EXPECT_EQ(result.err.rfind("[osprey] " + c.message + "\n", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("usage: osprey-game --elf"), std::string::npos) << c.message;
  }
}

TEST(RuntimeHost, ARuntimeFailureEndsWithCodeOne) {
  const Host host;
  // Only --elf is given, so these runs also show that the other options may be left out: the host
  // gets as far as the runtime and ends with 1, not with the 2 of a bad command line.
  const auto init = host.run({"--elf", host.elf}, "initialize");
  EXPECT_EQ(init.code, 1);
  EXPECT_NE(init.err.find("[osprey] the runtime could not be initialised"), std::string::npos) << init.err;
  const auto load = host.run({"--elf", host.elf}, "load");
  EXPECT_EQ(load.code, 1);
  EXPECT_NE(load.err.find("[osprey] the boot ELF could not be loaded: " + host.elf), std::string::npos) << load.err;
  EXPECT_EQ(load.out.find("run "), std::string::npos) << "the game does not run";
}

}  // namespace
}  // namespace osprey::pipeline
