/*
 * Checks the guard that keeps game-derived data out of a source tree. The fixture builds a small
 * folder tree with marker files, and its helpers pass a path, an optional recorded root and a
 * current folder to check_outside_source_tree, then turn the refusal into the root it names. One
 * further test goes through ensure_outside_source_tree, which takes just the path, against the
 * real repository. The last test covers how extended path forms are split into root and names.
 */
#include "osprey/core/source_guard.hpp"

#include <gtest/gtest.h>

#include "osprey/platform/env.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/testing/temp_dir.hpp"
#include "source_guard_detail.hpp"

namespace osprey {
namespace {

namespace fs = std::filesystem;
using detail::check_outside_source_tree;
using testing::TempDir;

// A tree outside the repository:
//   plain/                      no marker
//   file.txt
//   repo/.osprey-root, repo/sub/
//   fake/.osprey-root/          a folder, not a marker
//   built/.osprey-root, built/libs/osprey-core/, built/inner/.osprey-root
class SourceGuard : public ::testing::Test {
 protected:
  // The tree has to stand outside the repository, because a marker in a parent folder would turn
  // the accepted cases into refusals.
  SourceGuard() : dir_(TempDir::outside_repo()) {
    dir_.mkdir("plain");
    dir_.write("file.txt", "x");
    dir_.write("repo/.osprey-root", "");
    dir_.mkdir("repo/sub");
    dir_.mkdir("fake/.osprey-root");
    dir_.write("built/.osprey-root", "");
    dir_.mkdir("built/libs/osprey-core");
    dir_.write("built/inner/.osprey-root", "");
  }

  fs::path at(const fs::path& rel) const { return dir_ / rel; }
  // Refusals name the root in canonical form, so expected roots need the same treatment; the
  // temporary folder may itself be reached through a link. Use it for entries that exist, since
  // value() throws on an error.
  fs::path canon(const fs::path& rel) const { return platform::canonical(at(rel)).value(); }

  std::expected<void, SourceTreeError> check(const fs::path& path,
                                             const std::optional<fs::path>& recorded = std::nullopt,
                                             const fs::path& cwd = {}) const {
    // The current folder is handed over as a callback, so a test can choose it without changing
    // the process. An empty cwd stands for the real one.
    return check_outside_source_tree(path, recorded, [&]() -> platform::OsResult<fs::path> {
      return cwd.empty() ? platform::current_dir() : platform::OsResult<fs::path>(cwd);
    });
  }

  // The root named by a refusal, or empty when the path was accepted.
  fs::path refused_root(const std::expected<void, SourceTreeError>& result) const {
    if (result) return {};
    // A refusal of another kind, such as Io, is recorded as a failure and gives an empty path
    // instead of throwing.
    const auto* inside = std::get_if<SourceTreeError::InsideRepo>(&result.error().detail);
    EXPECT_TRUE(inside) << result.error().message();
    return inside ? inside->root : fs::path();
  }

  TempDir dir_;
};

TEST_F(SourceGuard, JudgesPathsByTheirResolvedForm) {
  struct Case {
    const char* path;
    const char* root;  // "" when accepted
  };
  // For "plain/new/../../repo/x" the first `..` cancels the missing "new", the second leaves
  // "plain", and "repo/x" is then found below the marker in "repo". The opposite walk,
  // "repo/new/../../plain/x", ends in "plain" and is accepted.
  const Case cases[] = {
      {"plain", ""},
      {"plain/new/deeper/still", ""},  // missing levels below an outside folder
      {"repo", "repo"},
      {"repo/sub", "repo"},
      {"repo/missing/a/b/c", "repo"},
      {"plain/new/../other", ""},            // judged as plain/other
      {"plain/new/../../repo/x", "repo"},    // `..` after a missing name, then re-resolved
      {"repo/new/../../plain/x", ""},        // lexically out of the tree again
      {"repo/sub/../../plain", ""},
      {"plain/./new/./x", ""},
      {"fake", ""},                          // a folder named .osprey-root is no marker
      {"fake/.osprey-root/x", ""},
      {"file.txt/../repo", "repo"},
      {"built/inner/x", "built/inner"},      // nearest marker first
  };
  for (const auto& c : cases) {
    const auto result = check(at(c.path));
    if (std::string(c.root).empty()) {
      // The streamed text is evaluated just when the expectation fails, so error() is not touched
      // on an accepted path.
      EXPECT_TRUE(result) << c.path << ": " << result.error().message();
    } else {
      EXPECT_EQ(refused_root(result), canon(c.root)) << c.path;
    }
  }
}

TEST_F(SourceGuard, RecordedRootIsCheckedFirst) {
  // The recorded path is a library folder two levels below its root, so this one stands for
  // "built".
  const auto recorded = at("built/libs/osprey-core");
  // The nearest marker is in "built/inner", yet "built" is expected: the recorded root wins over
  // the walk upwards.
  EXPECT_EQ(refused_root(check(at("built/inner/x"), recorded)), canon("built"));
  EXPECT_EQ(refused_root(check(at("built/libs/osprey-core/y"), recorded)), canon("built"));
  EXPECT_TRUE(check(at("plain/x"), recorded));

  // A recorded root that is gone, or holds no marker, is skipped.
  EXPECT_EQ(refused_root(check(at("built/inner/x"), at("gone/libs/osprey-core"))), canon("built/inner"));
  // The folder now exists, but "plain", two levels up, has no marker and so is not a root.
  dir_.mkdir("plain/libs/osprey-core");
  EXPECT_TRUE(check(at("plain/x"), at("plain/libs/osprey-core")));
}

TEST_F(SourceGuard, RelativePathsUseTheCurrentFolderAndKeepTheirForm) {
  const fs::path relative = fs::path("new") / "x";
  // With the current folder in "repo/sub", the relative path resolves to "repo/sub/new/x", which
  // lies in the tree though nothing in its text says so.
  const auto result = check(relative, std::nullopt, at("repo/sub"));
  ASSERT_FALSE(result);
  const auto& inside = std::get<SourceTreeError::InsideRepo>(result.error().detail);
  // The error keeps the path as the caller gave it, while the root is canonical.
  EXPECT_EQ(inside.path, relative);
  EXPECT_EQ(inside.root, canon("repo"));
  EXPECT_EQ(result.error().message(),
            "refusing to use " + platform::path_to_utf8(relative) +
                " for game-derived data: it is inside the osprey source tree (" +
                platform::path_to_utf8(canon("repo")) +
                "). Keep game files, caches and outputs outside the repository");
  EXPECT_TRUE(result.error().to_error().causes().empty());

  // The same relative path is accepted from another folder, so the verdict depends on the current
  // folder.
  EXPECT_TRUE(check(relative, std::nullopt, at("plain")));
}

TEST_F(SourceGuard, UnreadableCurrentFolderIsAnIoError) {
  const auto result = check_outside_source_tree("rel", std::nullopt, [] {
    // The path is relative and therefore needs the current folder; the failing callback must
    // surface as an Io error, not as acceptance.
    return platform::OsResult<fs::path>(std::unexpected(platform::os_error_from_code(2)));
  });
  ASSERT_FALSE(result);
  const auto& io = std::get<SourceTreeError::Io>(result.error().detail);
  EXPECT_EQ(io.path, fs::path("rel"));
  // The system's wording differs between platforms, so the expected text comes from the same error
  // code.
  const auto text = platform::os_error_from_code(2).text;
  EXPECT_EQ(result.error().message(), "cannot resolve rel: " + text);
  const auto error = result.error().to_error();
  EXPECT_EQ(error.message(), "cannot resolve rel: " + text);
  // The system text appears both in the message and as the single cause.
  EXPECT_EQ(error.causes(), std::vector<std::string>{text});
}

TEST_F(SourceGuard, LinksAreFollowed) {
  std::error_code ec;
  fs::create_directory_symlink(at("repo"), at("plain/link"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  // "new" does not exist, so the link above it has to be resolved first, which leads to
  // "repo/new".
  EXPECT_EQ(refused_root(check(at("plain/link/new"))), canon("repo"));
  // The missing "new" is cancelled by `..` before the link is followed; resolving must go on after
  // a missing name.
  EXPECT_EQ(refused_root(check(at("plain/new/../link/x"))), canon("repo"));
}

TEST(SourceGuardBuiltIn, RefusesThisRepositoryAndAcceptsTheTempFolder) {
  const fs::path source = OSPREY_CORE_SOURCE_DIR;
  // The repository root is two levels above the library's source folder.
  const auto root = platform::canonical(source / ".." / "..").value();
  // The cache folder need not exist to be refused.
  const auto result = ensure_outside_source_tree(source / "tests" / "no-such-cache");
  ASSERT_FALSE(result);
  EXPECT_EQ(std::get<SourceTreeError::InsideRepo>(result.error().detail).root, root);

  auto outside = TempDir::outside_repo();
  EXPECT_TRUE(ensure_outside_source_tree(outside / "cache" / "deeper"));
}

TEST(SplitPathTest, SplitsTheExtendedForms) {
  struct Case {
    std::string path;
    std::string root;
    std::vector<std::string> names;
  };
  // The root ends in a separator even when the input has none: `\\?\C:` gives `\\?\C:\` and no
  // names. A UNC root takes in server and share, and "unc" keeps its letter case.
  const Case cases[] = {
      {"\\\\?\\C:\\Users\\me", "\\\\?\\C:\\", {"Users", "me"}},
      {"\\\\?\\C:\\", "\\\\?\\C:\\", {}},
      {"\\\\?\\C:", "\\\\?\\C:\\", {}},
      {"\\\\?\\UNC\\server\\share\\dir\\f", "\\\\?\\UNC\\server\\share\\", {"dir", "f"}},
      {"\\\\?\\unc\\server\\share", "\\\\?\\unc\\server\\share\\", {}},
  };
  for (const auto& c : cases) {
    const auto split = detail::split_path(platform::path_from_utf8(c.path));
    EXPECT_EQ(platform::path_to_utf8(split.root), c.root) << c.path;
    std::vector<std::string> names;
    for (const auto& name : split.names) names.push_back(platform::path_to_utf8(name));
    EXPECT_EQ(names, c.names) << c.path;
    EXPECT_TRUE(is_absolute_path(platform::path_from_utf8(c.path))) << c.path;
  }
}

}  // namespace
}  // namespace osprey
