/*
 * Tests the logging helpers by direct calls: choosing the filter text, turning it into a filter,
 * deciding on colour and opening the log file. The first two form a chain, since
 * choose_filter_text yields the optional text that filter_from_text takes, and an absent text is
 * kept distinct from an empty one throughout. The log file tests depend on where their folder
 * lies: a plain TempDir is inside the repository and must be refused, while outside_repo gives a
 * folder where opening may succeed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>
#include <string>

#include "logging.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using osprey::testing::TempDir;

// Going through a path gives the platform's own string type, wide on Windows and bytes on POSIX,
// from one UTF-8 literal.
platform::OsString os(std::string_view text) { return platform::path_from_utf8(text).native(); }

// A value that is not valid Unicode: a stray byte on POSIX, a lone surrogate on Windows.
platform::OsString not_unicode() {
  using Unit = platform::OsString::value_type;
  platform::OsString text = os("x");
  // The unit's size picks the platform's case. 0xFF occurs in no UTF-8 sequence, and 0xD800 needs
  // a low surrogate after it, which it lacks as the last unit.
  text.push_back(static_cast<Unit>(sizeof(Unit) == 1 ? 0xFF : 0xD800));
  return text;
}

TEST(Logging, ChoosesTheFilterTextBeforeParsing) {
  struct Case {
    std::optional<platform::OsString> osprey_log;
    std::optional<platform::OsString> generic;
    std::optional<std::string> expected;
  };
  // Each row gives OSPREY_LOG, the generic variable and the expected choice. A result of nullopt
  // means that neither value was usable, which differs from the empty text.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt},
      {os("debug"), os("warn"), "debug"},
      {std::nullopt, os("warn"), "warn"},
      // Set but unparsable still wins: parsing comes after the choice.
      {os("osprey=loud"), os("warn"), "osprey=loud"},
      // Set to the empty text still wins.
      {os(""), os("warn"), ""},
      // Not Unicode: passed over.
      {not_unicode(), os("warn"), "warn"},
      {not_unicode(), not_unicode(), std::nullopt},
      {std::nullopt, not_unicode(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_filter_text(c.osprey_log, c.generic), c.expected) << c.expected.value_or("(none)");
  }
}

TEST(Logging, FilterFallsBackToInfo) {
  struct Case {
    std::optional<std::string> text;
    bool info_passes;
    bool warn_passes;
  };
  // Only an absent or unparsable text falls back to info. The empty text is a valid filter that
  // lets nothing through, the same as "off".
  const std::vector<Case> cases = {
      {std::nullopt, true, true},
      {"osprey=loud", true, true},
      {"warn", false, true},
      {"", false, false},
      {"off", false, false},
  };
  for (const auto& c : cases) {
    const log::Filter filter = filter_from_text(c.text);
    EXPECT_EQ(filter.enabled(log::Level::Info, "osprey"), c.info_passes) << c.text.value_or("(none)");
    EXPECT_EQ(filter.enabled(log::Level::Warn, "osprey"), c.warn_passes) << c.text.value_or("(none)");
    // Holds for every row, so the fallback is also shown to be no more verbose than info.
    EXPECT_FALSE(filter.enabled(log::Level::Debug, "osprey"));
  }
}

TEST(Logging, NoColorOnlyWhenSetNonEmpty) {
  EXPECT_TRUE(colour_wanted(std::nullopt));
  EXPECT_TRUE(colour_wanted(os("")));
  EXPECT_FALSE(colour_wanted(os("1")));
  // The value is not interpreted: "0" turns colour off just as "1" does.
  EXPECT_FALSE(colour_wanted(os("0")));
  EXPECT_FALSE(colour_wanted(not_unicode()));
}

TEST(Logging, LogFileMustBeAbsoluteAndOutsideTheSourceTree) {
  auto relative = open_log_file("logs/osprey.log");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message(), "expected an absolute log path");
  // No causes: the path is rejected for its form, with no system error beneath it.
  EXPECT_TRUE(relative.error().causes().empty());

  // The scratch root of the tests lies inside the repository.
  const TempDir inside;
  const auto inside_path = inside / "osprey.log";
  auto refused = open_log_file(inside_path);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message(),
              StartsWith("refusing to use " + platform::path_to_utf8(inside_path) + " for game-derived data"));
  // The refusal must come before the file is created, or a rejected path would still leave an
  // empty file in the source tree.
  EXPECT_FALSE(std::filesystem::exists(inside_path));

  const TempDir outside = TempDir::outside_repo();
  auto missing_folder = open_log_file(outside / "missing" / "osprey.log");
  ASSERT_FALSE(missing_folder);
  // The system's wording varies, so only the error number's marker is checked. The missing parent
  // folder is an error; it is not created on the way.
  EXPECT_THAT(missing_folder.error().message(), HasSubstr("(os error "));
}

TEST(Logging, LogFileIsEmptiedAtOpen) {
  const TempDir outside = TempDir::outside_repo();
  const auto path = outside.write("osprey.log", "an older run's lines\n");
  {
    // The inner block ends the file object's life before the content is read back.
    auto file = open_log_file(path);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->write_all(std::string_view("new\n")));
  }
  EXPECT_EQ(osprey::testing::read_file(path), "new\n");
}

// OSPREY_LOG_FILE takes every absolute Windows form; std::filesystem under
// mingw calls the network and extended ones relative.
TEST(Logging, LogFileTakesEveryAbsoluteWindowsForm) {
  // Decided at run time, so the body below still has to compile on every platform.
  if (std::filesystem::path::preferred_separator != '\\') GTEST_SKIP() << "Windows path forms";
  const TempDir outside = TempDir::outside_repo();
  std::string base = platform::path_to_utf8(platform::canonical(outside.path()).value());
  // The canonical path may already carry the four-character extended prefix. It is dropped so that
  // the prefixes added below are not doubled.
  if (base.starts_with("\\\\?\\")) base.erase(0, 4);  // the drive form, Z:\...
  // With a base of Z:\t the three paths are \\?\Z:\t\extended.log, \\.\Z:\t\device.log and
  // Z:\t/slashes.log.
  for (const std::string& path : {"\\\\?\\" + base + "\\extended.log", "\\\\.\\" + base + "\\device.log",
                                  base + "/slashes.log"}) {
    SCOPED_TRACE(path);
    auto file = open_log_file(platform::path_from_utf8(path));
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->write_all(std::string_view("line\n")));
  }
  // Reading through the ordinary path shows that each form reached the same folder.
  for (const char* name : {"extended.log", "device.log", "slashes.log"}) {
    EXPECT_EQ(osprey::testing::read_file(outside / name), "line\n") << name;
  }
  // A share that is not there fails as a share, not as a relative path.
  auto share = open_log_file(platform::path_from_utf8("\\\\osprey-no-such-host\\logs\\osprey.log"));
  ASSERT_FALSE(share);
  EXPECT_THAT(share.error().message(), StartsWith("cannot resolve \\\\osprey-no-such-host\\logs\\osprey.log: "));
}

}  // namespace
}  // namespace osprey::cli
