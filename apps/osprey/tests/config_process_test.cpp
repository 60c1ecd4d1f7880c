// Whole-process tests of `osprey config`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "osprey/testing/temp_dir.hpp"
#include "osprey_process.hpp"

namespace osprey::cli {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using osprey::testing::TempDir;
using testing::lines_of;
using testing::run_osprey;

std::string text(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

class Config : public ::testing::Test {
 protected:
  // Folders outside the source tree, which the guard accepts.
  TempDir outside = TempDir::outside_repo();
  // Members are set up in the order of their declaration, so `outside` has to stay above the two
  // folders made in it.
  std::filesystem::path cache = outside.mkdir("cache");
  std::filesystem::path data = outside.mkdir("data");

  testing::Outcome config(std::vector<std::pair<std::string, std::string>> vars) {
    // Colour and logging are off in each run, so a test can expect an empty standard error.
    vars.emplace_back("NO_COLOR", "1");
    vars.emplace_back("OSPREY_LOG", "off");
    return run_osprey({"config"}, vars);
  }
};

TEST_F(Config, ShowsTheIsoLineByWhatThePathNames) {
  const auto file = outside.write("disc.iso", "not really a disc");
  struct Case {
    std::optional<std::string> iso;
    std::string line;
  };
  // The folder row expects the same note as the missing path: for this line a path has to name a
  // file.
  const std::vector<Case> cases = {
      {std::nullopt, "iso         : (not set)"},
      // Empty counts as unset.
      {"", "iso         : (not set)"},
      {text(file), "iso         : " + text(file)},
      {text(outside.path()), "iso         : " + text(outside.path()) + "  (does not exist)"},
      {text(outside / "missing.iso"), "iso         : " + text(outside / "missing.iso") + "  (does not exist)"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> vars = {{"OSPREY_CACHE_DIR", text(cache)},
                                                              {"OSPREY_DATA_DIR", text(data)}};
    // `nullopt` leaves the variable out of the list, while an empty string passes it on without a
    // value.
    if (c.iso) vars.emplace_back("OSPREY_ISO", *c.iso);
    const auto run = config(vars);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // ElementsAre fixes the count too: with both folders accepted, no line may follow these three.
    EXPECT_THAT(lines_of(run.out),
                ElementsAre(c.line, "cache_dir   : " + text(cache), "data_dir    : " + text(data)));
  }
}

TEST_F(Config, ReportsFoldersInsideTheSourceTreeCacheFirst) {
  // The tests' scratch root lies in the build folder, inside the repository.
  const TempDir inside;
  // These are just paths: unlike the fixture's folders they are not created, so the refusal has to
  // work for a folder that does not exist yet.
  const auto inside_cache = inside / "cache";
  const auto inside_data = inside / "data";
  const auto prefix = [](const std::filesystem::path& p) {
    // Ends at the opening bracket, since what stands inside it is not compared.
    return "POLICY VIOLATION: refusing to use " + text(p) + " for game-derived data: it is inside the osprey source tree (";
  };

  const auto one = config({{"OSPREY_CACHE_DIR", text(inside_cache)}, {"OSPREY_DATA_DIR", text(data)}});
  // A refused folder does not change the exit code: `config` reports it and still ends with 0.
  EXPECT_EQ(one.code, 0);
  auto lines = lines_of(one.out);
  ASSERT_EQ(lines.size(), 4u) << one.out;
  EXPECT_EQ(lines[1], "cache_dir   : " + text(inside_cache));
  EXPECT_THAT(lines[3], StartsWith(prefix(inside_cache)));

  const auto both = config({{"OSPREY_CACHE_DIR", text(inside_cache)}, {"OSPREY_DATA_DIR", text(inside_data)}});
  EXPECT_EQ(both.code, 0);
  lines = lines_of(both.out);
  // Indexes 0 to 2 are the usual lines, so one refused folder makes 4 lines and two make 5, with
  // the cache at 3 and the data folder at 4. The count is asserted because the indexing below
  // relies on it.
  ASSERT_EQ(lines.size(), 5u) << both.out;
  EXPECT_THAT(lines[3], StartsWith(prefix(inside_cache)));
  EXPECT_THAT(lines[4], StartsWith(prefix(inside_data)));
  EXPECT_THAT(lines[4], ::testing::EndsWith(". Keep game files, caches and outputs outside the repository"));
}

}  // namespace
}  // namespace osprey::cli
