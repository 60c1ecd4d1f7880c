// Whole-process tests of `osprey prepare` with osprey-test-prepare.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "known_game.hpp"
#include "osprey/pipeline/workspace_lock.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/elf_builder.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "osprey_process.hpp"
#include "prepare_game.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using cli::testing::clean_env;
using cli::testing::lines_of;
using cli::testing::Outcome;
using cli::testing::run_program;
using osprey::testing::read_file;
using osprey::testing::TempDir;

const fs::path OSPREY_PREPARE = OSPREY_TEST_PREPARE_EXE;

struct PrepareFixture {
  TempDir dir = TempDir::outside_repo();
  fs::path iso = dir / "game.iso";
  fs::path cache = dir / "cache";
  fs::path root = cache / WORKSPACE_SERIAL;

  explicit PrepareFixture(std::vector<std::uint8_t> elf = osprey::testing::minimal_ps2_elf()) {
    auto written = osprey::testing::IsoWriter()
                       .file("SYSTEM.CNF", std::string("BOOT2 = ") + TEST_GAME_BOOT2 + "\r\nVER = 1.00\r\n")
                       .file(TEST_GAME_SERIAL, std::move(elf))
                       .write(iso);
    EXPECT_TRUE(written);
  }

  Outcome prepare(std::vector<std::string> args) const {
    auto env = clean_env();
    env.set("NO_COLOR", "1");
    env.set("OSPREY_CACHE_DIR", platform::path_to_utf8(cache));
    env.set("OSPREY_DATA_DIR", platform::path_to_utf8(dir / "data"));
    args.insert(args.begin(), {"prepare", platform::path_to_utf8(iso)});
    return run_program(OSPREY_PREPARE, std::move(args), std::move(env));
  }
};

TEST(PrepareCommand, UntilExtractOnAFreshCacheEndsWithTheWorkspaceRoot) {
  const PrepareFixture f;
  const Outcome outcome = f.prepare({"--until", "extract"});
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  const auto lines = lines_of(outcome.out);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_THAT(lines[i], StartsWith("PROGRESS ")) << lines[i];
  EXPECT_THAT(lines, Contains(StartsWith("PROGRESS 1/1 extract: ")));
  EXPECT_EQ(lines.back(), "prepared: " + platform::path_to_utf8(f.root));
  EXPECT_EQ(read_file(f.root / "disc" / TEST_GAME_SERIAL).size(), osprey::testing::minimal_ps2_elf().size());
  EXPECT_THAT(outcome.err, HasSubstr("prepare: " + std::string(TEST_GAME_TITLE) + " (" + TEST_GAME_REGION +
                                     "), workspace " + platform::path_to_utf8(f.root)));
  EXPECT_TRUE(fs::is_directory(f.root / "build"));

  // The second run finds the extraction up to date.
  const Outcome again = f.prepare({"--until", "extract"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(lines_of(again.out).back(), "prepared: " + platform::path_to_utf8(f.root));
  EXPECT_THAT(again.err, HasSubstr("extract: skipped, "));
}

TEST(PrepareCommand, AnotherGamesDiscCreatesNoWorkspace) {
  const PrepareFixture f(osprey::testing::ElfBuilder().load(0x100000, osprey::testing::filler_bytes(64)).build());
  const Outcome outcome = f.prepare({});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("is not a supported game"));
  EXPECT_EQ(outcome.out, "");
  EXPECT_FALSE(fs::exists(f.cache));
}

TEST(PrepareCommand, SecondRunFailsAtOnceWhileTheLockIsHeld) {
  const PrepareFixture f;
  fs::create_directories(f.root);
  {
    auto held = pipeline::WorkspaceLock::acquire(f.root);
    ASSERT_TRUE(held) << held.error().message();
    const Outcome outcome = f.prepare({"--until", "extract"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_THAT(outcome.err, HasSubstr("Error: " + std::string(pipeline::LOCK_HELD_MESSAGE)));
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fs::exists(f.root / "disc" / TEST_GAME_SERIAL));  // nothing ran
  }
  const Outcome after = f.prepare({"--until", "extract"});
  EXPECT_EQ(after.code, 0) << after.err;
  EXPECT_TRUE(fs::exists(f.root / ".lock"));
}

}  // namespace
}  // namespace osprey::cli
