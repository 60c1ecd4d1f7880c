// Behaviour that only POSIX systems have.

#include <gtest/gtest.h>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/process.hpp"
#include "osprey/testing/stand_in.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

TEST(PosixPlatform, ErrorTextIsTheSystemsMessage) {
  EXPECT_EQ(os_error_from_code(2).text, "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_from_code(13).kind, OsError::Kind::AccessDenied);
}

TEST(PosixPlatform, NamesAndBytesAreExact) {
  Environment env;
  env.set("Name", "1");
  EXPECT_EQ(env.get("NAME"), std::nullopt);
  EXPECT_EQ(os_to_utf8("bad \xFF byte"), std::nullopt);
  EXPECT_EQ(path_to_utf8(std::filesystem::path("bad \xFF byte")), "bad \xEF\xBF\xBD byte");
}

TEST(PosixPlatform, CanonicalFollowsLinks) {
  testing::TempDir dir;
  const auto target = dir.mkdir("target");
  std::filesystem::create_directory_symlink(target, dir / "link");
  EXPECT_EQ(platform::canonical(dir / "link").value(), platform::canonical(target).value());
}

TEST(PosixPlatform, KilledChildReportsTheSignal) {
  Command command;
  command.program = testing::stand_in_program();
  command.args = {"sleep", "60000"};
  auto child = Child::spawn(command);
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->kill());
  EXPECT_EQ(child->wait().value(), 128 + 9);
}

TEST(PosixPlatform, BatchFileRunsAsItself) {
  // A .bat has no meaning here: the file is executed as any program.
  testing::TempDir dir;
  const auto script = dir.write("tool.bat", "#!/bin/sh\necho \"ran $1\"\nexit 6\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Command command;
  command.program = script;
  command.args = {"a b"};
  auto child = Child::spawn(command);
  ASSERT_TRUE(child) << child.error().text;
  std::string out(64, '\0');
  auto n = child->take_stdout()->read(out);
  ASSERT_TRUE(n);
  out.resize(*n);
  EXPECT_EQ(out, "ran a b\n");
  EXPECT_EQ(child->wait().value(), 6);
}

}  // namespace
}  // namespace osprey::platform
