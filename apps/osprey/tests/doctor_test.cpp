// The PC checks' pieces that need no outside tools: the free-space rule and
// the two printed forms.

#include "doctor.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::cli {
namespace {

namespace fs = std::filesystem;
using osprey::testing::TempDir;

// The tests hand space_check a cache folder plus a callable that reports free bytes, so the limit
// and the choice of folder can be checked without a drive of a given size. Two of them pass
// platform::free_space instead and reach the real file system. The text and JSON printers are then
// compared whole against one shared list of checks. The constant is 2^30 as a 64-bit value, so 500
// * GIB does not overflow.
constexpr std::uint64_t GIB = std::uint64_t{1} << 30;

TEST(SpaceCheck, Thresholds) {
  TempDir dir;
  struct Case {
    std::uint64_t bytes;
    CheckState state;
    std::string detail;
  };
  // The limit counts bytes and includes 20 GB itself, while the printed number is rounded down to
  // whole GB. One byte under the limit therefore warns and reads 19, never "20 GB free" beside a
  // warning, and GIB - 1 reads 0.
  const Case cases[] = {
      {500 * GIB, CheckState::Ok, "500 GB free on the cache drive"},
      {20 * GIB, CheckState::Ok, "20 GB free on the cache drive"},
      {20 * GIB - 1, CheckState::Warn, "19 GB free on the cache drive; recompiling needs about 20 GB"},
      {19 * GIB + GIB * 99 / 100, CheckState::Warn, "19 GB free on the cache drive; recompiling needs about 20 GB"},
      {GIB - 1, CheckState::Warn, "0 GB free on the cache drive; recompiling needs about 20 GB"},
  };
  for (const auto& c : cases) {
    const Check check = space_check(dir.path(), [&](const fs::path&) { return platform::OsResult<std::uint64_t>(c.bytes); });
    EXPECT_EQ(check.id, "space");
    EXPECT_EQ(check.title, "Free space for the recompile");
    EXPECT_EQ(check.needed_for, "prepare");
    EXPECT_EQ(check.state, c.state) << c.bytes;
    EXPECT_EQ(check.detail, c.detail) << c.bytes;
  }
}

TEST(SpaceCheck, AsksTheNearestExistingAncestor) {
  TempDir dir;
  dir.mkdir("cache");
  struct Case {
    fs::path cache;
    std::optional<fs::path> asked;
  };
  // For cache/not/yet the walk goes up two levels to cache, the first folder that exists. An empty
  // expected value means the callable must not be called at all.
  const Case cases[] = {
      {dir / "cache", dir / "cache"},
      {dir / "cache" / "not" / "yet", dir / "cache"},
      {fs::path("no-such-folder") / "cache", std::nullopt},  // no ancestor exists
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a value left by an earlier case cannot pass for a call.
    std::optional<fs::path> asked;
    const Check check = space_check(c.cache, [&](const fs::path& path) {
      asked = path;
      return platform::OsResult<std::uint64_t>(30 * GIB);
    });
    EXPECT_EQ(asked, c.asked) << c.cache;
    if (c.asked) {
      EXPECT_EQ(check.state, CheckState::Ok);
    } else {
      EXPECT_EQ(check.state, CheckState::Warn);
      EXPECT_EQ(check.detail, "could not read the free space of " + platform::path_to_utf8(c.cache));
    }
  }
  // The call failing: the message names the cache folder, not the ancestor.
  const fs::path cache = dir / "cache" / "sub";
  // The nearest existing folder here is dir/cache, yet the expected text ends in sub.
  const Check failed = space_check(cache, [](const fs::path&) {
    return platform::OsResult<std::uint64_t>(std::unexpected(platform::OsError{}));
  });
  EXPECT_EQ(failed.state, CheckState::Warn);
  EXPECT_EQ(failed.detail, "could not read the free space of " + platform::path_to_utf8(cache));
}

TEST(SpaceCheck, RealFreeSpaceOfAFolderNotCreatedYet) {
  TempDir dir;
  // The amount depends on the machine, so Ok and Warn both pass; only the wording shared by both
  // is checked.
  const Check check = space_check(dir / "a" / "b", platform::free_space);
  EXPECT_NE(check.state, CheckState::Error);
  EXPECT_TRUE(check.detail.find(" GB free on the cache drive") != std::string::npos) << check.detail;
}

// One entry per state, and quotes in the last detail: the text form prints them as they are, the
// JSON form must escape them.
const std::vector<Check> SAMPLE = {
    {"disc", "Manhunt disc image", CheckState::Ok, "Manhunt (USA, SLUS_208.27, disc 1.02)", "both"},
    {"space", "Free space for the recompile", CheckState::Warn, "3 GB free", "prepare"},
    {"build", "Recompiled game", CheckState::Error, "Not built \"yet\"", "run"},
};

TEST(ChecksText, AlignedLines) {
  EXPECT_EQ(checks_text(SAMPLE),
            "[ok  ] Manhunt disc image                         Manhunt (USA, SLUS_208.27, disc 1.02)\n"
            "[warn] Free space for the recompile               3 GB free\n"
            "[FAIL] Recompiled game                            Not built \"yet\"\n");
}

TEST(ChecksJson, ArrayOfObjectsInKeyOrder) {
  // Dropping the first entry leaves two objects, enough to show the comma between them and none
  // after the last. The state is spelled "error" here but FAIL in the text form.
  EXPECT_EQ(checks_json(std::span(SAMPLE).subspan(1)),
            "[\n"
            "  {\n"
            "    \"id\": \"space\",\n"
            "    \"title\": \"Free space for the recompile\",\n"
            "    \"state\": \"warn\",\n"
            "    \"detail\": \"3 GB free\",\n"
            "    \"neededFor\": \"prepare\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"build\",\n"
            "    \"title\": \"Recompiled game\",\n"
            "    \"state\": \"error\",\n"
            "    \"detail\": \"Not built \\\"yet\\\"\",\n"
            "    \"neededFor\": \"run\"\n"
            "  }\n"
            "]\n");
}

}  // namespace
}  // namespace osprey::cli

namespace osprey::cli {
namespace {

TEST(SpaceCheck, EveryFormOfTheCacheFolder) {
  TempDir dir;
  std::string slashes = platform::path_to_utf8(dir.path());
  for (char& c : slashes) c = c == '\\' ? '/' : c;
  // The same folder in three spellings: as created, with forward slashes, and canonical.
  const fs::path forms[] = {dir.path(), platform::path_from_utf8(slashes), platform::canonical(dir.path()).value()};
  for (const auto& base : forms) {
    std::optional<fs::path> asked;
    const Check check = space_check(base / "cache" / "sub", [&](const fs::path& path) {
      asked = path;
      return platform::OsResult<std::uint64_t>(30 * GIB);
    });
    // Fatal, because the next line dereferences the value.
    ASSERT_TRUE(asked) << base;
    // The folder asked about may keep the spelling of its base, so both sides are made canonical
    // before comparing.
    EXPECT_EQ(platform::canonical(*asked).value(), platform::canonical(dir.path()).value()) << base;
    EXPECT_EQ(check.state, CheckState::Ok);
  }
  // Shares that do not exist: no ancestor can be read.
  for (const char* share : {"\\\\nosuchserver\\share\\cache", "//nosuchserver/share/cache",
                            "\\\\?\\UNC\\nosuchserver\\share\\cache"}) {
    const fs::path cache = platform::path_from_utf8(share);
    // On POSIX //server/share is a folder under the root, which exists.
    if (platform::file_type(cache.root_path())) continue;
    const Check check = space_check(cache, platform::free_space);
    EXPECT_EQ(check.state, CheckState::Warn) << share;
    // The message must repeat the share exactly as typed, slashes included.
    EXPECT_EQ(check.detail, std::string("could not read the free space of ") + share);
  }
}

}  // namespace
}  // namespace osprey::cli
