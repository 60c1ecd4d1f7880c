#include "osprey/core/nearest_existing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string with_forward_slashes(const fs::path& path) {
  std::string text = platform::path_to_utf8(path);
  for (char& c : text) c = c == '\\' ? '/' : c;
  return text;
}

TEST(NearestExisting, TheFolderOrItsNearestAncestorInEveryForm) {
  TempDir dir;
  const fs::path folder = dir.mkdir("folder");
  const fs::path file = dir.write("folder/file", "x");
  const std::string canonical = platform::path_to_utf8(platform::canonical(folder).value());
  // Drive and device forms on Windows (canonical gives \\?\ there), with
  // either slash; the same folder on POSIX.
  const fs::path forms[] = {folder, platform::path_from_utf8(with_forward_slashes(folder)),
                            platform::path_from_utf8(canonical)};
  for (const fs::path& base : forms) {
    SCOPED_TRACE(platform::path_to_utf8(base));
    EXPECT_EQ(nearest_existing(base), base);
    EXPECT_EQ(nearest_existing(base / "not" / "yet"), base);
    // A file counts: the caller tells files from folders.
    EXPECT_EQ(nearest_existing(base / "file"), base / "file");
    EXPECT_EQ(nearest_existing(base / "file" / "below"), base / "file");
  }
  EXPECT_EQ(nearest_existing(file), file);
}

TEST(NearestExisting, NoneWhenNothingOnTheWayCanBeRead) {
  EXPECT_EQ(nearest_existing(fs::path()), std::nullopt);
  EXPECT_EQ(nearest_existing(fs::path("no-such-folder") / "cache"), std::nullopt);
  for (const char* share : {"\\\\nosuchserver\\share\\cache", "//nosuchserver/share/cache",
                            "\\\\?\\UNC\\nosuchserver\\share\\cache"}) {
    const fs::path path = platform::path_from_utf8(share);
    // On POSIX //server/share is a folder under the root, which exists.
    if (platform::file_type(path.root_path())) continue;
    EXPECT_EQ(nearest_existing(path), std::nullopt) << share;
  }
}

}  // namespace
}  // namespace osprey
