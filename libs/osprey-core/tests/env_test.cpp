/*
 * Checks reading the process environment, editing an Environment object, converting paths to and
 * from UTF-8, and the text of system errors.
 */
#include "osprey/platform/env.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/os_error.hpp"

namespace osprey::platform {
namespace {

TEST(Env, ReadsTheProcessEnvironment) {
  // Needs PATH to be set and not empty in the process that runs the tests.
  const auto path = get_env("PATH");
  ASSERT_TRUE(path);
  EXPECT_FALSE(path->empty());
  EXPECT_TRUE(get_env_os("PATH"));
  EXPECT_TRUE(get_env_path("PATH"));
  EXPECT_EQ(get_env("OSPREY_SURELY_UNSET_VARIABLE"), std::nullopt);
  EXPECT_EQ(get_env_os("OSPREY_SURELY_UNSET_VARIABLE"), std::nullopt);
  EXPECT_EQ(Environment::current().get("PATH"), path);
}

TEST(Env, EnvironmentSetsReplacesAndRemoves) {
  Environment env;
  env.set("A", "1");
  env.set("B", "2");
  env.set("A", "3");
  EXPECT_EQ(env.get("A"), "3");
  // Setting "A" twice leaves two entries, not three, and "A" keeps its first position. Removing a
  // name that isn't there changes nothing.
  EXPECT_EQ(env.entries().size(), 2u);
  EXPECT_EQ(env.entries()[0].first, "A");  // replaced in place
  env.remove("A");
  EXPECT_EQ(env.get("A"), std::nullopt);
  EXPECT_EQ(env.get("B"), "2");
  env.remove("missing");
  EXPECT_EQ(env.entries().size(), 1u);
}

TEST(Env, Utf8PathsRoundTrip) {
  // Holds a two-byte and a three-byte UTF-8 character, so a conversion through a narrow code page
  // would show.
  const std::string text = "dir/caf\xC3\xA9/\xE2\x82\xAC.iso";
  EXPECT_EQ(path_to_utf8(path_from_utf8(text)), text);
  EXPECT_EQ(os_to_utf8(path_from_utf8(text).native()), text);
}

TEST(OsErrorTest, TextEndsWithTheCode) {
  // Code 2 means "not found" on both Windows and POSIX systems, so one test serves both. The
  // message wording differs between systems, so only its ending and the absence of line breaks are
  // checked.
  const auto error = os_error_from_code(2);
  EXPECT_TRUE(error.not_found());
  EXPECT_EQ(error.code, 2);
  const std::string suffix = " (os error 2)";
  ASSERT_GT(error.text.size(), suffix.size());
  EXPECT_EQ(error.text.substr(error.text.size() - suffix.size()), suffix);
  EXPECT_EQ(error.text.find('\n'), std::string::npos);
  EXPECT_EQ(error.to_error().message(), error.text);
}

}  // namespace
}  // namespace osprey::platform
