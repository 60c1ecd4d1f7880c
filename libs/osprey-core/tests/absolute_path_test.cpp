/*
 * Checks that absolute_path joins relative paths to the working folder and leaves absolute and
 * empty ones untouched, with extra drive and share cases on Windows.
 */
#include "osprey/core/absolute_path.hpp"

#include <gtest/gtest.h>

#include "osprey/core/source_guard.hpp"
#include "osprey/platform/fs.hpp"

namespace osprey {
namespace {

namespace fs = std::filesystem;
constexpr bool WINDOWS = fs::path::preferred_separator == '\\';

TEST(AbsolutePath, RelativePathsAreJoinedToTheWorkingFolder) {
  const auto cwd = platform::current_dir();
  ASSERT_TRUE(cwd);
  for (const char* relative : {"ws/rel/recomp/config.toml", "./disc/../disc/BOOT.ELF", "game.iso"}) {
    const fs::path absolute = absolute_path(relative);
    EXPECT_TRUE(is_absolute_path(absolute)) << relative;
    // Both sides are normalised because only the place meant is checked here, not whether dots
    // such as those in "./disc/../disc/BOOT.ELF" are kept.
    EXPECT_EQ(absolute.lexically_normal(), (*cwd / relative).lexically_normal()) << relative;
  }
  if (WINDOWS) {
    // Rooted without a drive: on the working folder's drive.
    const fs::path rooted = absolute_path("\\data\\game.iso");
    EXPECT_EQ(rooted, cwd->root_name() / "\\data\\game.iso");
  }
}

TEST(AbsolutePath, AbsolutePathsAndTheEmptyPathStayAsGiven) {
  const auto cwd = platform::current_dir();
  ASSERT_TRUE(cwd);
  std::vector<fs::path> given = {"", *cwd / "a/../b"};
  if (WINDOWS) {
    for (const char* text : {"C:/x/../y", "\\\\server\\share\\x", "//server/share/x", "\\\\?\\C:\\x\\..\\y",
                             "\\\\?\\UNC\\server\\share\\x"}) {
      given.emplace_back(text);
    }
  }
  // The native strings are compared because path equality on Windows treats "/" and "\" as the
  // same separator and would hide a rewritten one.
  for (const fs::path& path : given) EXPECT_EQ(absolute_path(path).native(), path.native()) << path;
}

}  // namespace
}  // namespace osprey
