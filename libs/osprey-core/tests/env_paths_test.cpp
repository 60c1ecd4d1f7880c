/*
 * Checks where the cache folder, data folder and disc image path come from. Each folder is looked
 * for in its own variable, then beside the executable, then under a user folder; the image comes
 * from an argument or a variable. Most tests pass a map as the environment and an explicit
 * executable path to the detail functions, so the machine's own settings don't matter. The last
 * test uses the public functions on the real process.
 */
#include "osprey/core/env_paths.hpp"

#include <gtest/gtest.h>

#include <map>

#include "env_paths_detail.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using Vars = std::map<std::string, std::string>;

detail::EnvLookup lookup(const Vars& vars) {
  // The map is captured by copy because callers pass temporaries that are gone by the time the
  // lookup is called.
  return [vars](std::string_view name) -> std::optional<platform::OsString> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return platform::path_from_utf8(it->second).native();
  };
}

fs::path p(const std::string& text) { return platform::path_from_utf8(text); }

TEST(EnvPaths, VariablesAreTakenAsGiven) {
  // No user folder variable is set here, and the call still succeeds because both folders are
  // given. The relative paths aren't joined to the working folder.
  const auto paths = detail::env_paths(
      lookup({{"OSPREY_CACHE_DIR", "rel/cache"}, {"OSPREY_DATA_DIR", "/nowhere/data"}, {"OSPREY_ISO", "game.iso"}}),
      std::nullopt);
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->cache_dir, p("rel/cache"));
  EXPECT_EQ(paths->data_dir, p("/nowhere/data"));
  EXPECT_EQ(paths->iso, p("game.iso"));
}

TEST(EnvPaths, DefaultsComeFromTheUserFolders) {
  struct Case {
    const char* name;
    Vars vars;
    fs::path base;
  };
  // LOCALAPPDATA wins over XDG_CACHE_HOME, which wins over HOME. Only HOME gets ".cache" added, so
  // "H" leads to H/.cache/osprey/cache while "X" leads to X/osprey/cache.
  const Case cases[] = {
      {"LOCALAPPDATA first", {{"LOCALAPPDATA", "L"}, {"XDG_CACHE_HOME", "X"}, {"HOME", "H"}}, p("L")},
      {"empty counts as unset", {{"LOCALAPPDATA", ""}, {"XDG_CACHE_HOME", "X"}, {"HOME", "H"}}, p("X")},
      {"HOME/.cache last", {{"LOCALAPPDATA", ""}, {"XDG_CACHE_HOME", ""}, {"HOME", "H"}}, p("H") / ".cache"},
      {"empty overrides fall back",
       {{"OSPREY_CACHE_DIR", ""}, {"OSPREY_DATA_DIR", ""}, {"OSPREY_ISO", ""}, {"HOME", "H"}},
       p("H") / ".cache"},
  };
  for (const auto& c : cases) {
    const auto paths = detail::env_paths(lookup(c.vars), std::nullopt);
    ASSERT_TRUE(paths) << c.name;
    EXPECT_EQ(paths->cache_dir, c.base / "osprey" / "cache") << c.name;
    EXPECT_EQ(paths->data_dir, c.base / "osprey" / "data") << c.name;
    EXPECT_EQ(paths->iso, std::nullopt) << c.name;
  }
}

TEST(EnvPaths, NoUserFolderIsAnError) {
  const auto paths = detail::env_paths(lookup({{"HOME", ""}}), std::nullopt);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error().message(), "cannot determine a user directory; set OSPREY_CACHE_DIR and OSPREY_DATA_DIR");
  // A given cache folder does not help the data folder.
  EXPECT_FALSE(detail::env_paths(lookup({{"OSPREY_CACHE_DIR", "c"}}), std::nullopt));
}

TEST(EnvPaths, FolderBesideTheExecutable) {
  const Vars vars = {{"LOCALAPPDATA", "L"}};
  const fs::path user = p("L") / "osprey";

  // Used when it is a folder outside every source tree; kept as built.
  auto outside = TempDir::outside_repo();
  // The two folders are decided separately: bin/cache is a folder and is used, while bin/data is a
  // plain file, so the data folder falls back to the user folder. The temporary folder must lie
  // outside the repository, or the source tree rule would pass over bin/cache as well.
  outside.mkdir("bin/cache");
  outside.write("bin/data", "a file, not a folder");
  const auto exe = outside / "bin" / "osprey.exe";
  auto paths = detail::env_paths(lookup(vars), exe);
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->cache_dir, outside / "bin" / "cache");
  EXPECT_EQ(paths->data_dir, user / "data");

  // Passed over inside a source tree.
  auto tree = TempDir::outside_repo();
  // The marker file makes this a source tree. It lies two levels above the executable's folder, so
  // the search has to climb; build/bin/cache exists and would be used otherwise.
  tree.write(".osprey-root", "");
  tree.mkdir("build/bin/cache");
  paths = detail::env_paths(lookup(vars), tree / "build" / "bin" / "osprey.exe");
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->cache_dir, user / "cache");

  // No parent folder, or no executable path: straight to the user folder.
  EXPECT_EQ(detail::fallback_dir("cache", lookup(vars), p("osprey")).value(), user / "cache");
  EXPECT_EQ(detail::fallback_dir("data", lookup(vars), std::nullopt).value(), user / "data");
}

TEST(ResolveIso, ArgumentThenVariable) {
  // A given argument is returned unchanged, even when no folder can be found.
  EXPECT_EQ(detail::resolve_iso(p("x.iso"), lookup({}), std::nullopt).value(), p("x.iso"));
  // HOME is set although the image path comes from OSPREY_ISO, because the folders are worked out
  // first and would fail without it.
  EXPECT_EQ(detail::resolve_iso(std::nullopt, lookup({{"HOME", "H"}, {"OSPREY_ISO", "env.iso"}}), std::nullopt).value(),
            p("env.iso"));

  // An empty OSPREY_ISO counts as unset. HOME lets the folders succeed, so the missing image is
  // the error reported.
  auto missing = detail::resolve_iso(std::nullopt, lookup({{"HOME", "H"}, {"OSPREY_ISO", ""}}), std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "no disc image given: pass its path or set OSPREY_ISO");

  // The folders are resolved first, so their failure is what is reported.
  auto no_folders = detail::resolve_iso(std::nullopt, lookup({{"OSPREY_ISO", "env.iso"}}), std::nullopt);
  ASSERT_FALSE(no_folders);
  EXPECT_EQ(no_folders.error().message(),
            "cannot determine a user directory; set OSPREY_CACHE_DIR and OSPREY_DATA_DIR");
}

TEST(EnvPaths, PublicFunctionsReadTheProcess) {
  // Whatever the environment holds, the results agree with each other.
  const auto paths = env_paths();
  const auto iso = resolve_iso(std::nullopt);
  // OSPREY_ISO may or may not be set where the tests run. If env_paths fails or finds no image,
  // resolve_iso without an argument must fail too.
  if (paths && paths->iso) {
    EXPECT_EQ(iso.value(), *paths->iso);
  } else {
    EXPECT_FALSE(iso);
  }
  EXPECT_EQ(resolve_iso(p("given.iso")).value(), p("given.iso"));
}

}  // namespace
}  // namespace osprey
