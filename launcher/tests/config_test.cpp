/*
 * Follows the launcher's settings from JSON text to a Config, through validation and back to disk,
 * and checks the environment variables made from the graphics part. Loading and saving work on a
 * folder, so those tests build temporary ones and mostly compare error texts word for word.
 * Default folders and start-up depend on process-wide environment variables, which the tests
 * replace through ScopedEnv before they call default_dirs or prepare_launcher. The last tests run
 * that preparation itself, to show that it clears away interrupted saves and lets one copy at a
 * time hold a base folder.
 */
#include "settings/config.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "host/launcher_app.hpp"
#include "launcher_test_support.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/testing/capture.hpp"
#include "osprey/testing/scoped_env.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "platform/desktop.hpp"

namespace osprey::launcher {
namespace {

using osprey::platform::path_to_utf8;
using osprey::testing::TempDir;
namespace fs = std::filesystem;

// Compared as one string, so key order, the two-space indent, the empty colors object on a single
// line and the final newline all count. A new setting or a changed default has to be entered here
// too.
constexpr std::string_view DEFAULT_FILE = R"({
  "paths": {
    "iso": "",
    "dataDir": "",
    "cacheDir": ""
  },
  "theme": {
    "preset": "ember",
    "colors": {}
  },
  "rememberWindowState": true,
  "graphics": {
    "fullscreen": false,
    "windowScale": 2,
    "aspect": "4:3",
    "smooth": true,
    "vsync": true,
    "frameRate": 30,
    "fpsCounter": false
  }
}
)";

// Replaces the settings file in the folder and loads it, so a loop can reuse one TempDir. The
// result has two levels: an error for a file that cannot be read as settings, and inside a success
// an optional that is empty when there is no file.
Result<std::optional<Config>> load_text(const TempDir& dir, std::string_view text) {
  dir.write(std::string(CONFIG_FILE_NAME), text);
  return load_config(dir.path());
}

TEST(ConfigFile, DefaultConfigIsWrittenExactly) {
  EXPECT_EQ(config_file_text(default_config()), DEFAULT_FILE);
}

// Having no file is a success with an empty optional, not an error and not a default Config;
// callers can tell a first start from a broken file.
TEST(ConfigFile, MissingFileIsNoConfiguration) {
  TempDir dir;
  auto loaded = load_config(dir.path());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
}

TEST(ConfigFile, ReadsPartialFilesWithDefaults) {
  TempDir dir;
  struct Case {
    std::string text;
    Config expected;
  };
  // Expected values start as a default Config with one thing changed, so the comparison also
  // proves that the settings a file leaves out keep their defaults.
  Config sixty;
  sixty.graphics.frame_rate = 60;
  Config scale_zero;
  // Zero fits the u8 field, so loading keeps it unchanged. Bringing the scale into range is left
  // to graphics_env, which turns 0 into 1.
  scale_zero.graphics.window_scale = 0;
  Config colored;
  colored.theme.colors = {{"accent", "#AbCdEf"}, {"bg", "#000000"}};
  // The third text starts with a UTF-8 byte order mark, which must be skipped. Unknown keys are
  // ignored at the top level and inside graphics. In the array form the position picks the field
  // in file order: 60 is the sixth value and so frameRate, and the absent seventh, fpsCounter,
  // stays false.
  const Case cases[] = {
      {"{}", Config{}},
      {R"({"graphics":{"frameRate":60}})", sixty},
      {"\xEF\xBB\xBF{\"graphics\":{\"frameRate\":60}}", sixty},
      {R"({"unknown":[1,{"x":2}],"graphics":{"windowScale":0,"extra":true}})", scale_zero},
      // A colour key given twice keeps the later value; colours come out sorted.
      {R"({"theme":{"colors":{"bg":"#111111","accent":"#AbCdEf","bg":"#000000"}}})", colored},
      // The generic array form of a record, trailing values defaulted.
      {R"({"graphics":[false,2,"4:3",true,true,60]})", sixty},
  };
  for (const auto& c : cases) {
    auto loaded = load_text(dir, c.text);
    // The streamed part of a gtest assertion runs only when the assertion fails, so error() is not
    // called on a result that holds a value.
    ASSERT_TRUE(loaded) << c.text << ": " << one_line(loaded.error());
    ASSERT_TRUE(loaded->has_value());
    EXPECT_EQ(**loaded, c.expected) << c.text;
  }
}

TEST(ConfigFile, BadFilesNameTheFileAndTheFault) {
  TempDir dir;
  const std::string prefix = fmt::format("Reading {}: ", path_to_utf8(dir / "launcher-config.json"));
  struct Case {
    std::string text;
    std::string message;  // after the prefix
  };
  // A repeated field of a record is an error, unlike a repeated colour key, because colours are a
  // free map. Whole numbers must fit 0 to 255 for windowScale, and 2.5 is refused rather than
  // rounded. An array may be shorter than its record but not longer: 8 values for 7 fields fail.
  // Column numbers count from 1, so the x in `{} x` stands at column 4.
  const Case cases[] = {
      {R"({"paths":{},"paths":{}})", "duplicate field `paths`"},
      {R"({"graphics":{"vsync":true,"vsync":false}})", "duplicate field `vsync`"},
      {R"({"graphics":{"windowScale":300}})", "invalid value: integer `300`, expected u8"},
      {R"({"graphics":{"windowScale":-1}})", "invalid value: integer `-1`, expected u8"},
      {R"({"graphics":{"windowScale":2.5}})", "invalid type: floating point `2.5`, expected u8"},
      {R"({"rememberWindowState":"yes"})", "invalid type: string, expected a boolean"},
      {R"({"paths":{"iso":7}})", "invalid type: integer `7`, expected a string"},
      {R"({"theme":{"colors":{"bg":1}}})", "invalid type: integer `1`, expected a string"},
      {R"({"theme":{"colors":[]}})", "invalid type: sequence, expected a map"},
      {R"({"graphics":[false,2,"4:3",true,true,30,false,9]})",
       "invalid length 8, expected struct Graphics with 7 elements"},
      {"{} x", "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: '{} x'; "
       "expected end of input"},
  };
  for (const auto& c : cases) {
    auto loaded = load_text(dir, c.text);
    if (c.message.empty()) {
      EXPECT_TRUE(loaded) << c.text;
      continue;
    }
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(one_line(loaded.error()), prefix + c.message) << c.text;
  }
}

// Config has no place for a key it does not know, so loading and then saving drops it. The false
// value differs from the default, which shows that the new file was made from the loaded settings.
TEST(ConfigFile, UnknownKeysVanishOnTheNextSave) {
  TempDir dir = TempDir::outside_repo();
  auto loaded = load_text(dir, R"({"mystery":1,"rememberWindowState":false})");
  ASSERT_TRUE(loaded && loaded->has_value());
  ASSERT_TRUE(write_config(dir.path(), **loaded));
  const std::string text = osprey::testing::read_file(dir / "launcher-config.json");
  EXPECT_EQ(text.find("mystery"), std::string::npos);
  EXPECT_NE(text.find("\"rememberWindowState\": false"), std::string::npos);
}

TEST(ConfigValidation, MessagesInOrder) {
  TempDir outside = TempDir::outside_repo();
  const std::string iso = path_to_utf8(outside.write("game.ISO", "x"));
  const std::string file = path_to_utf8(outside.write("plain.txt", "x"));
  // The name has the right extension but belongs to a folder, so it gets past the extension check
  // and must be stopped by the check for an existing file.
  const std::string folder_iso = path_to_utf8(outside.mkdir("folder.iso"));
  // Two levels are missing here, to show that a data folder may be named before it or its parent
  // exists.
  const std::string fresh = path_to_utf8(outside / "not-yet" / "deeper");
  TempDir inside = TempDir::outside_repo();
  inside.write(".osprey-root", "");  // a source tree of its own
  const std::string in_tree = path_to_utf8(inside.mkdir("data"));
  // Gives an absolute prefix in the system's own form, so the paths built on it pass the full-path
  // check and reach the later ones.
  const std::string root = path_to_utf8(outside.path().root_path());

  struct Case {
    std::string name;
    Config config;
    std::string message;  // empty: valid
  };
  // Applies one edit to a default Config, so a case departs from valid settings only in what its
  // lambda changes.
  auto with = [](auto edit) {
    Config c;
    edit(c);
    return c;
  };
  // The order of the checks shows in the cases: `noext` does not exist either, yet the extension
  // is what gets reported. Below a plain file the message names that file, not the path asked for.
  // `abc1234` is as long as a valid colour, so only the missing hash can rule it out. In the last
  // case bg sorts before zz, so its value `nope` is reported although zz is listed first.
  const Case cases[] = {
      {"defaults", Config{}, ""},
      {"iso upper-case extension", with([&](Config& c) { c.paths.iso = iso; }), ""},
      {"iso relative", with([](Config& c) { c.paths.iso = "game.iso"; }), "Choose the disc image with its full path"},
      {"iso other extension", with([&](Config& c) { c.paths.iso = file; }), "Choose a .iso disc image"},
      {"iso no extension", with([&](Config& c) { c.paths.iso = root + "noext"; }), "Choose a .iso disc image"},
      {"iso missing", with([&](Config& c) { c.paths.iso = root + "missing-osprey.iso"; }),
       fmt::format("{}missing-osprey.iso does not exist", root)},
      {"iso is a folder", with([&](Config& c) { c.paths.iso = folder_iso; }), folder_iso + " does not exist"},
      {"data relative", with([](Config& c) { c.paths.data_dir = "data"; }), "Choose an absolute path"},
      {"data not yet there", with([&](Config& c) { c.paths.data_dir = fresh; }), ""},
      {"data under a file", with([&](Config& c) { c.paths.data_dir = file + "/sub"; }), file + " is a file"},
      {"cache in source tree", with([&](Config& c) { c.paths.cache_dir = in_tree; }),
       "Choose a folder outside the OSPREY source tree"},
      {"colour ok mixed case", with([](Config& c) { c.theme.colors = {{"warn", "#aBc123"}}; }), ""},
      {"colour five digits", with([](Config& c) { c.theme.colors = {{"warn", "#abc12"}}; }),
       "Invalid theme color #abc12"},
      {"colour without hash", with([](Config& c) { c.theme.colors = {{"warn", "abc1234"}}; }),
       "Invalid theme color abc1234"},
      {"colour key capital", with([](Config& c) { c.theme.colors = {{"Warn", "#abc123"}}; }),
       "Unknown theme color Warn"},
      {"first sorted key reported", with([](Config& c) { c.theme.colors = {{"zz", "#abc123"}, {"bg", "nope"}}; }),
       "Invalid theme color nope"},
  };
  for (const auto& c : cases) {
    const auto result = validate_config(c.config);
    if (c.message.empty()) {
      EXPECT_TRUE(result) << c.name << ": " << one_line(result.error());
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(one_line(result.error()), c.message) << c.name;
    }
  }
}

// write_config validates before it touches the file. The old content is not even JSON, so an
// unchanged `old` proves that nothing was written.
TEST(ConfigValidation, InvalidConfigIsNeverWritten) {
  TempDir dir = TempDir::outside_repo();
  dir.write("launcher-config.json", "old");
  Config bad;
  bad.paths.data_dir = "relative";
  EXPECT_FALSE(write_config(dir.path(), bad));
  EXPECT_EQ(osprey::testing::read_file(dir / "launcher-config.json"), "old");
}

// Values that loading accepts are brought into range here instead of failing. The scale is held
// between 1 and 4, so 0 gives 1 and 9 gives 4. A frame rate of 45 becomes 30 while 60 is kept, and
// the aspect must match in case: `Stretch` falls back to 4:3.
TEST(GraphicsEnv, MapsTheSettings) {
  Graphics g;
  g.window_scale = 0;
  g.aspect = "Stretch";
  g.frame_rate = 45;
  g.fps_counter = true;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The pairs are compared in order, and the indices 1, 2 and 5 used further down depend on that
  // order.
  EXPECT_EQ(graphics_env(g), (Pairs{{"OSPREY_FULLSCREEN", "0"},
                                    {"OSPREY_WINDOW_SCALE", "1"},
                                    {"OSPREY_ASPECT", "4:3"},
                                    {"OSPREY_SMOOTH", "1"},
                                    {"OSPREY_VSYNC", "1"},
                                    {"OSPREY_FRAME_RATE", "30"},
                                    {"OSPREY_FPS_COUNTER", "1"}}));
  g.window_scale = 9;
  g.aspect = "stretch";
  g.frame_rate = 60;
  const auto env = graphics_env(g);
  EXPECT_EQ(env[1].second, "4");
  EXPECT_EQ(env[2].second, "stretch");
  EXPECT_EQ(env[5].second, "60");
}

TEST(DefaultDirs, PortableOnlyOutsideASourceTree) {
  TempDir outside = TempDir::outside_repo();
  osprey::testing::ScopedEnv app_data("LOCALAPPDATA", path_to_utf8(outside / "appdata"));
  // Two things make a folder portable: a data folder inside it, or a marker file. The marker has
  // to be a file, so a folder of the same name does not count.
  const fs::path with_data = outside.mkdir("with-data");
  outside.mkdir("with-data/data");
  const fs::path with_marker = outside.mkdir("with-marker");
  outside.write("with-marker/osprey-portable.txt", "");
  const fs::path marker_folder = outside.mkdir("marker-folder");
  outside.mkdir("marker-folder/osprey-portable.txt");
  TempDir inside = TempDir::outside_repo();
  inside.write(".osprey-root", "");
  const fs::path in_tree = inside.mkdir("launcher");
  // This data folder would make the launcher portable, as it does for with_data, but the
  // .osprey-root file in the parent marks a source tree and takes precedence.
  inside.mkdir("launcher/data");

  for (const auto& folder : {with_data, with_marker}) {
    auto dirs = default_dirs(folder);
    ASSERT_TRUE(dirs);
    EXPECT_TRUE(dirs->portable);
    EXPECT_EQ(dirs->base, folder);
    EXPECT_EQ(dirs->data_dir, folder / "data");
    EXPECT_EQ(dirs->cache_dir, folder / "cache");
  }
  // The elements are spelled out as optionals because the braced list needs a single type; the
  // last is empty and stands for an unknown program folder.
  for (const auto& folder : {std::optional<fs::path>(marker_folder), std::optional<fs::path>(in_tree),
                             std::optional<fs::path>()}) {
    auto dirs = default_dirs(folder);
    ASSERT_TRUE(dirs);
    EXPECT_FALSE(dirs->portable);
    EXPECT_EQ(dirs->base, outside / "appdata" / "osprey");
  }
}

// The launcher's default folders are the console program's, so that a game
// prepared from the command line is the one the launcher shows.
TEST(DefaultDirs, AreTheConsoleProgramsDefaults) {
  TempDir root = TempDir::outside_repo();
  const std::string appdata = path_to_utf8(root / "appdata");
  const std::string xdg = path_to_utf8(root / "xdg-cache");
  const std::string home = path_to_utf8(root / "home");
  using Env = std::optional<std::string>;
  struct Case {
    const char* name;
    Env localappdata, xdg_cache_home, home;
  };
  // A case is named after the variable expected to decide the folders. In the last one the first
  // two variables are removed, which leaves HOME.
  const Case cases[] = {
      {"LOCALAPPDATA", appdata, xdg, home},
      {"XDG_CACHE_HOME", "", xdg, home},
      {"HOME", std::nullopt, std::nullopt, home},
  };
  // Removed so that values from the developer's own environment cannot reach the console program
  // and shift its folders away from the ones compared below.
  osprey::testing::ScopedEnv no_cache("OSPREY_CACHE_DIR", std::nullopt);
  osprey::testing::ScopedEnv no_data("OSPREY_DATA_DIR", std::nullopt);
  for (const auto& c : cases) {
    // These replace the variables of this process before the child starts, so the console program
    // and default_dirs see the same values. They last for one pass of the loop.
    osprey::testing::ScopedEnv a("LOCALAPPDATA", c.localappdata);
    osprey::testing::ScopedEnv x("XDG_CACHE_HOME", c.xdg_cache_home);
    osprey::testing::ScopedEnv h("HOME", c.home);
    osprey::platform::Command command;
    command.program = testing::osprey_program();
    command.args = {"config"};
    auto ran = osprey::testing::run_captured(command);
    ASSERT_TRUE(ran) << ran.error().text;
    ASSERT_EQ(ran->code, 0) << c.name << ": " << ran->err;
    std::map<std::string, std::string> report;  // "cache_dir   : X" lines
    for (const auto& line : osprey::testing::lines_of(ran->out)) {
      // Takes the first colon with a space on both sides, so the colon of a Windows drive in the
      // value does no harm. For `cache_dir   : X` the match is at 11, the key is cut there and
      // stripped of its padding, and the value starts at 14.
      const auto colon = line.find(" : ");
      if (colon == std::string::npos) continue;
      std::string key = line.substr(0, colon);
      key.erase(key.find_last_not_of(' ') + 1);
      report[key] = line.substr(colon + 3);
    }
    auto dirs = default_dirs(std::nullopt);
    if (!dirs) {
      // Windows takes the launcher's folders from LOCALAPPDATA alone.
      EXPECT_EQ(one_line(dirs.error()), "LOCALAPPDATA is not set") << c.name;
      // Keeps the early exit from hiding a failure: on any other preset an error from default_dirs
      // fails the test.
      EXPECT_EQ(platform::build_preset(), "windows") << c.name;
      continue;
    }
    // Indexing the map yields an empty string for a line that was not printed, so a missing entry
    // shows up as a mismatch.
    EXPECT_EQ(path_to_utf8(dirs->cache_dir), report["cache_dir"]) << c.name << ":\n" << ran->out;
    EXPECT_EQ(path_to_utf8(dirs->data_dir), report["data_dir"]) << c.name << ":\n" << ran->out;
    EXPECT_EQ(dirs->base, dirs->data_dir.parent_path()) << c.name;
  }
  osprey::testing::ScopedEnv a("LOCALAPPDATA", std::nullopt);
  osprey::testing::ScopedEnv x("XDG_CACHE_HOME", std::nullopt);
  osprey::testing::ScopedEnv h("HOME", std::nullopt);
  auto none = default_dirs(std::nullopt);
  ASSERT_FALSE(none);
  // Only the start is compared, since the message may go on to name further variables.
  EXPECT_TRUE(one_line(none.error()).starts_with("LOCALAPPDATA is not set")) << one_line(none.error());
}

TEST(AtomicWrite, StartUpRemovesTemporaryFilesOfInterruptedSaves) {
  TempDir root = TempDir::outside_repo();
  osprey::testing::ScopedEnv appdata("LOCALAPPDATA", path_to_utf8(root / "appdata"));
  const fs::path base = root / "appdata" / "osprey";
  struct Case {
    std::string name;
    bool removed;
  };
  // A name is removed when it is `.tmp` followed by exactly six letters or digits. `tmpAb3xZ9x`
  // has the same ten characters in length, so it is the missing dot that spares it.
  const Case cases[] = {
      {".tmpAb3xZ9", true},      // the atomic write's own form
      {".tmp000000", true},
      {".tmpAb3xZ", false},      // five characters
      {".tmpAb3xZ90", false},    // seven
      {".tmpAb-xZ9", false},     // not a letter or digit
      {"tmpAb3xZ9x", false},     // no leading dot
      {"launcher-config.json", false},
  };
  // The files must be there before prepare_launcher runs, because the clean-up is part of that
  // call.
  for (const auto& c : cases) root.write("appdata/osprey/" + c.name, "half a save");
  root.mkdir("appdata/osprey/.tmpFolder");  // a folder of that form is not the write's

  auto launcher = prepare_launcher(std::nullopt);
  ASSERT_TRUE(launcher) << one_line(launcher.error());
  ASSERT_TRUE(*launcher);
  ASSERT_EQ((*launcher)->base_dir, base);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(base / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(base / ".tmpFolder"));
}

TEST(SingleCopy, ASecondCopyOnTheSameBaseFolderEndsBeforeTouchingIt) {
  TempDir root = TempDir::outside_repo();
  osprey::testing::ScopedEnv appdata("LOCALAPPDATA", path_to_utf8(root / "appdata"));
  const fs::path base = root / "appdata" / "osprey";
  // Must stay alive through the checks on the second copy: the returned launcher is what keeps the
  // base folder taken.
  auto first = prepare_launcher(std::nullopt);
  ASSERT_TRUE(first) << one_line(first.error());
  ASSERT_TRUE(*first);

  // The first copy's save in flight, which a second copy's clean-up would take.
  root.write("appdata/osprey/.tmpAb3xZ9", "the first copy's save");
  ::testing::internal::CaptureStderr();
  auto second = prepare_launcher(std::nullopt);
  // The leading colons are needed because plain `testing` means the launcher's own test helpers
  // inside this namespace.
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(second) << one_line(second.error());
  // A folder already in use is a success with an empty pointer, so callers have to test both the
  // result and what it holds.
  EXPECT_FALSE(*second);
  EXPECT_TRUE(fs::exists(base / ".tmpAb3xZ9"));
  EXPECT_NE(said.find("already running with the settings in " + path_to_utf8(base)), std::string::npos) << said;

  // Another base folder is another copy's own.
  osprey::testing::ScopedEnv other("LOCALAPPDATA", path_to_utf8(root / "other"));
  auto beside = prepare_launcher(std::nullopt);
  ASSERT_TRUE(beside && *beside);

  // Once the first copy has ended, the next one takes the folder over.
  first->reset();
  osprey::testing::ScopedEnv again("LOCALAPPDATA", path_to_utf8(root / "appdata"));
  auto next = prepare_launcher(std::nullopt);
  ASSERT_TRUE(next && *next);
  // The leftover that the second copy had to spare is now removed, since the new copy holds the
  // folder alone.
  EXPECT_FALSE(fs::exists(base / ".tmpAb3xZ9"));
}

}  // namespace
}  // namespace osprey::launcher
