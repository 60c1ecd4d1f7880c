/*
 * Tests OwnedFolder, which confines file work to one root folder, and the reading, writing and
 * copying functions that take one. Paths are first checked as names below the root; then real
 * links and special files are put on the way or at the name itself. Writers must replace such
 * foreign entries with a warning, while readers and removers must not look through them. A folder
 * beside the root is compared before and after, so that anything done through a link shows up.
 */
#include "osprey/platform/owned_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "osprey/core/whole_file.hpp"
#include "osprey/platform/env.hpp"
#include "osprey/platform/file_copy.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

namespace fs = std::filesystem;
using testing::folder_contents;
using testing::read_file;
using testing::TempDir;
using ::testing::HasSubstr;

// Decided at run time, so the Windows cases are still compiled everywhere.
bool is_windows() { return fs::path::preferred_separator == '\\'; }

// `names` tells two results apart: an empty list means the path is the root itself, none means
// that it does not lie below the root.
struct NamesCase {
  const char* root;
  const char* path;
  std::optional<std::vector<std::string>> names;
};

TEST(OwnedFolder, NamesBelowTheRootInEveryPathForm) {
  using Names = std::vector<std::string>;
  // Whole names are compared, not text: "/cache/SLUSX" begins with "/cache/SLUS" but is outside
  // it. "." and doubled slashes drop out, while a path whose ".." climbs out of the root is
  // refused.
  std::vector<NamesCase> cases = {
      {"/cache/SLUS", "/cache/SLUS/disc/A.BIN", Names{"disc", "A.BIN"}},
      {"/cache/SLUS/", "/cache/SLUS/disc", Names{"disc"}},
      {"/cache/SLUS", "/cache/SLUS", Names{}},
      {"/cache/SLUS", "/cache/SLUS/./disc//A.BIN", Names{"disc", "A.BIN"}},
      {"/cache/SLUS", "/cache/SLUS/disc/../../elsewhere", std::nullopt},
      {"/cache/SLUS", "/cache/SLUSX/disc", std::nullopt},
      {"/cache/SLUS", "/cache", std::nullopt},
      {"/cache/SLUS", "/other/SLUS/disc", std::nullopt},
      {"", "disc/A.BIN", Names{"disc", "A.BIN"}},  // a bare name's parent: the current folder
      {"cache", "cache/disc", Names{"disc"}},
  };
  // Elsewhere a backslash is an ordinary character in a name, so these paths would mean something
  // else. Either slash may stand for the other, but the drive or the server and share must agree.
  if (is_windows()) {
    const std::vector<NamesCase> windows = {
        {"C:\\cache\\SLUS", "C:\\cache\\SLUS\\disc\\A.BIN", Names{"disc", "A.BIN"}},
        {"C:/cache/SLUS", "C:/cache/SLUS/disc/A.BIN", Names{"disc", "A.BIN"}},
        {"C:\\cache\\SLUS", "C:/cache/SLUS/disc", Names{"disc"}},
        {"C:\\cache\\SLUS", "D:\\cache\\SLUS\\disc", std::nullopt},
        {"\\\\server\\share\\cache", "\\\\server\\share\\cache\\disc\\A.BIN", Names{"disc", "A.BIN"}},
        {"//server/share/cache", "//server/share/cache/disc", Names{"disc"}},
        {"\\\\server\\share\\cache", "\\\\server\\other\\cache\\disc", std::nullopt},
        {"\\\\?\\C:\\cache", "\\\\?\\C:\\cache\\disc\\A.BIN", Names{"disc", "A.BIN"}},
        {"\\\\?\\UNC\\server\\share\\cache", "\\\\?\\UNC\\server\\share\\cache\\disc", Names{"disc"}},
        {"\\\\?\\C:\\cache", "C:\\cache\\disc", std::nullopt},  // another form: never taken for the same
        {"C:\\cache", "C:\\cache\\disc\\..\\..\\x", std::nullopt},
    };
    cases.insert(cases.end(), windows.begin(), windows.end());
  }
  for (const NamesCase& c : cases) {
    const OwnedFolder owner(path_from_utf8(c.root), "test", "test");
    const auto names = owner.names_below(path_from_utf8(c.path));
    // Stops the test when only one side has names, so that `*c.names` below is there to be read.
    ASSERT_EQ(names.has_value(), c.names.has_value()) << c.root << " / " << c.path;
    if (!names) continue;
    std::vector<std::string> texts;
    for (const fs::path& name : *names) texts.push_back(path_to_utf8(name));
    EXPECT_EQ(texts, *c.names) << c.root << " / " << c.path;
  }
}

/// A root that osprey owns and, beside it, a folder that it does not, with a
/// file in it.
struct Owned {
  // The members are initialised in the order they stand in, and each builds on earlier ones: the
  // folder first, then what is made in it, then the record of its contents. Reordering them would
  // use members before they are made.
  TempDir dir;
  fs::path root = dir.mkdir("root");
  fs::path outside_file = dir.write("outside/kept.txt", "outside's own");
  fs::path outside = outside_file.parent_path();
  // Taken after kept.txt is written and before any test acts, as the state to compare with.
  std::map<std::string, std::string> outside_before = folder_contents(outside);
  // The second and third arguments come back in the warnings, which start with "WARN
  // osprey_pipeline::test: test: ".
  OwnedFolder owner{root, "osprey_pipeline::test", "test"};

  /// Nothing in the outside folder changed.
  void expect_outside_untouched(const std::string& what) const {
    EXPECT_EQ(folder_contents(outside), outside_before) << what;
  }
};

/// Runs `work` and gives what it logged.
std::string logged_by(const std::function<void()>& work) {
  ::testing::internal::CaptureStderr();
  // An ASSERT that fails inside `work` returns from that function only, so the capture is still
  // ended below. Calls must not be nested, as GoogleTest allows one capture of stderr at a time.
  work();
  return ::testing::internal::GetCapturedStderr();
}

TEST(OwnedFolder, MakesTheWayAndTheRootWhenMissing) {
  TempDir dir;
  // Neither "cache" nor "SLUS" exists yet; make_folders has to create the root along with the
  // folders below it.
  const OwnedFolder owner(dir / "cache" / "SLUS", "test", "test");
  ASSERT_TRUE(owner.make_folders(dir / "cache" / "SLUS" / "disc" / "DATA"));
  EXPECT_TRUE(fs::is_directory(dir / "cache/SLUS/disc/DATA"));
  ASSERT_TRUE(write_file_bytes(owner, dir / "cache/SLUS/disc/DATA/A.BIN", "a"));
  EXPECT_EQ(read_file(dir / "cache/SLUS/disc/DATA/A.BIN"), "a");
  auto read = read_file_bytes(owner, dir / "cache/SLUS/disc/DATA/A.BIN");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, "a");

  // create_file does not make missing folders: the way has to be there, or the error is not_found.
  auto missing_way = owner.create_file(dir / "cache/SLUS/ghidra/x.txt");
  ASSERT_FALSE(missing_way);
  EXPECT_TRUE(missing_way.error().not_found()) << missing_way.error().text;
  EXPECT_FALSE(owner.make_folders(dir / "elsewhere")) << "a path outside the root is refused";
}

TEST(OwnedFolder, AFileOrFolderOfItsOwnInTheWrongPlaceIsKept) {
  TempDir dir;
  const OwnedFolder owner(dir.path(), "test", "test");
  // An ordinary file is not a foreign entry. Unlike a link it may hold the user's data, so the
  // calls fail and leave it alone.
  const fs::path file = dir.write("disc", "a file where a folder belongs");
  EXPECT_FALSE(owner.make_folders(dir / "disc" / "DATA"));
  EXPECT_FALSE(owner.create_file(dir / "disc" / "A.BIN"));
  EXPECT_EQ(read_file(file), "a file where a folder belongs");
  dir.write("folder/inside.txt", "kept");
  // The reverse case: a folder where a file is wanted is neither replaced by create_file nor
  // deleted by remove_file.
  EXPECT_FALSE(owner.create_file(dir / "folder"));
  EXPECT_FALSE(owner.remove_file(dir / "folder"));
  EXPECT_EQ(read_file(dir / "folder/inside.txt"), "kept");
}

TEST(OwnedFolder, TheRootItselfIsFollowed) {
  TempDir dir;
  // Stands for a cache the user has moved elsewhere and linked to. Links are refused below the
  // root, not at the root.
  const fs::path drive = dir.mkdir("other-drive/cache");
  if (!testing::make_folder_link(drive, dir / "cache")) GTEST_SKIP() << testing::NO_LINKS_HERE;
  const OwnedFolder owner(dir / "cache", "test", "test");
  const std::string log = logged_by([&] {
    ASSERT_TRUE(owner.make_folders(dir / "cache" / "SLUS" / "disc"));
    ASSERT_TRUE(write_file_bytes(owner, dir / "cache" / "SLUS" / "disc" / "A.BIN", "a"));
  });
  // Following the root's own link is normal, so it must not bring a warning.
  EXPECT_EQ(log, "");
  EXPECT_EQ(read_file(drive / "SLUS/disc/A.BIN"), "a");
}

/// A writer below the root, given the path it writes and a file outside the
/// root to copy from.
struct Writer {
  const char* name;
  std::function<OsResult<void>(const OwnedFolder&, const fs::path& path, const fs::path& source)> write;
};

// One table of the ways to write, so that the tests below put each of them through the same
// entries. The lambdas share a signature and ignore what they don't need; those that leave a file
// give it the content "new", which the tests look for.
std::vector<Writer> writers() {
  return {
      {"make_folders", [](const OwnedFolder& o, const fs::path& p, const fs::path&) { return o.make_folders(p); }},
      {"write_file_bytes",
       [](const OwnedFolder& o, const fs::path& p, const fs::path&) { return write_file_bytes(o, p, "new"); }},
      {"rename_file",
       [](const OwnedFolder& o, const fs::path& p, const fs::path&) -> OsResult<void> {
         // Staged directly in the root, apart from the entry under test, so that only the rename
         // meets that entry.
         const fs::path from = o.root() / "staged.part";
         if (auto written = write_file_bytes(o, from, "new"); !written) return written;
         return o.rename_file(from, p);
       }},
      {"copy_if_changed",
       [](const OwnedFolder& o, const fs::path& p, const fs::path& source) -> OsResult<void> {
         CompareBuffer buffer;
         auto copied = copy_if_changed(o, source, p, buffer);
         // Keeps the system error and drops the step, to fit the result type the writers share.
         if (!copied) return std::unexpected(copied.error().error);
         return {};
       }},
      {"clear_for_writer",
       [](const OwnedFolder& o, const fs::path& p, const fs::path&) { return o.clear_for_writer(p); }},
  };
}

/// Makes `entry` at `place` and runs `writer` on `path`, which must succeed;
/// what it logged, or none where the entry cannot be made here.
std::optional<std::string> write_over(const Owned& o, const testing::RefusedEntry& entry, const fs::path& place,
                                      const Writer& writer, const fs::path& path, const std::string& what) {
  if (!entry.make(place, o.outside_file)) return std::nullopt;
  // Lies beside the root and the outside folder, so it does not disturb the comparison of the
  // outside contents.
  const fs::path source = o.dir.write("source.txt", "new");
  return logged_by([&] {
    auto written = writer.write(o.owner, path, source);
    EXPECT_TRUE(written) << what << ": " << (written ? "" : written.error().text);
  });
}

TEST(OwnedFolder, AForeignEntryOnTheWayIsReplacedByARealFolder) {
  // Turns true once an entry could be made. If none could, the test is skipped rather than passed
  // without having checked anything.
  bool any = false;
  for (const Writer& writer : writers()) {
    if (std::string_view(writer.name) == "make_folders") continue;  // it creates a missing way too: below
    for (const auto& entry : testing::foreign_entries()) {
      // A new set of folders for each pair of writer and entry, since the writer before has
      // already replaced its entry.
      const Owned o;
      const std::string what = std::string(writer.name) + " past " + std::string(entry.name);
      const fs::path way = o.root / "DATA";
      const auto log = write_over(o, entry, way, writer, way / "A.BIN", what);
      if (!log) continue;
      any = true;
      // symlink_status does not follow links. With plain status, a link to a folder left in place
      // would pass for the real folder wanted here.
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(way))) << what;
      EXPECT_THAT(*log, HasSubstr("WARN osprey_pipeline::test: test: removed ")) << what;
      EXPECT_THAT(*log, HasSubstr(path_to_utf8(way) + ", ")) << what;
      EXPECT_THAT(*log, HasSubstr("where osprey keeps its own folder")) << what;
      o.expect_outside_untouched(what);
    }
  }
  if (!any) GTEST_SKIP() << testing::NO_LINKS_HERE;
}

TEST(OwnedFolder, AForeignEntryAtTheNameIsReplacedNeverWrittenThrough) {
  bool any = false;
  for (const Writer& writer : writers()) {
    for (const auto& entry : testing::foreign_entries()) {
      const Owned o;
      const std::string what = std::string(writer.name) + " onto " + std::string(entry.name);
      const fs::path at = o.root / "A.BIN";
      const auto log = write_over(o, entry, at, writer, at, what);
      if (!log) continue;
      any = true;
      const auto status = fs::symlink_status(at);
      // What stands at the name afterwards depends on the writer: a folder, nothing at all after
      // clear_for_writer, or else a regular file with the new content.
      if (std::string_view(writer.name) == "make_folders") {
        EXPECT_TRUE(fs::is_directory(status)) << what;
      } else if (std::string_view(writer.name) == "clear_for_writer") {
        EXPECT_FALSE(fs::exists(status)) << what;
      } else {
        EXPECT_TRUE(fs::is_regular_file(status)) << what;
        EXPECT_EQ(read_file(at), "new") << what;
      }
      // The warning is worded by the kind of entry, which is told here by whether the entry's name
      // contains "link".
      const bool link = std::string_view(entry.name).find("link") != std::string_view::npos;
      EXPECT_THAT(*log, HasSubstr(link ? "test: removed the link " + path_to_utf8(at) + ", which stood"
                                       : "test: removed " + path_to_utf8(at) + ", a FIFO, socket or device"))
          << what;
      // Had a writer gone through a link to the outside file, "new" would now stand there.
      o.expect_outside_untouched(what);
    }
  }
  if (!any) GTEST_SKIP() << testing::NO_LINKS_HERE;
}

TEST(OwnedFolder, ReadersAndRemoversNeverLookThroughALink) {
  const Owned o;
  const fs::path way = o.root / "DATA";
  if (!testing::make_folder_link(o.outside, way)) GTEST_SKIP() << testing::NO_LINKS_HERE;
  const fs::path behind = way / "kept.txt";  // the outside file, reached through the link
  // May fail where folder links work, as Windows can ask for more rights for file links; only the
  // checks that need this link are then left out.
  const bool file_links = testing::make_file_link(o.outside_file, o.root / "kept.txt");
  const std::string log = logged_by([&] {
    // The call succeeds and gives no entry, as for a missing file. Asked about the link itself,
    // status does report it, with the type Link.
    auto status = o.owner.status(behind);
    ASSERT_TRUE(status);
    EXPECT_FALSE(*status) << "a file behind a link is none of the folder's";
    auto link_status = o.owner.status(way);
    ASSERT_TRUE(link_status && *link_status);
    EXPECT_EQ((*link_status)->type, EntryType::Link);

    auto opened = o.owner.open_file(behind);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().not_found()) << opened.error().text;
    auto listed = o.owner.list_folder(way);
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().not_found()) << listed.error().text;

    // A path behind a link counts as missing, and removing what is missing is a success. The
    // outside file must still be there at the end.
    EXPECT_TRUE(o.owner.remove_file(behind));
    EXPECT_TRUE(o.owner.remove_tree(behind));
    EXPECT_TRUE(o.owner.remove_tree(way / "missing"));
    // A link at the last name gives an error of its own, with LINK_NOT_FOLLOWED in its text, where
    // a link on the way gives not_found.
    if (file_links) {
      auto through = o.owner.open_file(o.root / "kept.txt");
      ASSERT_FALSE(through);
      EXPECT_THAT(through.error().text, HasSubstr(LINK_NOT_FOLLOWED));
    }
  });
  EXPECT_EQ(log, "") << "readers remove nothing, so warn of nothing";
  // The link must survive. The second test is for Windows junctions, which is_symlink does not
  // count as symbolic links.
  EXPECT_TRUE(fs::is_symlink(way) || fs::exists(way));
  o.expect_outside_untouched("readers and removers");
}

TEST(OwnedFolder, RemovingATreeRemovesTheLinksInItThemselves) {
  const Owned o;
  o.dir.write("root/src/a.cpp", "a");
  o.dir.write("root/src/deep/er/b.cpp", "b");
  // Placed two folders down, so the removal meets the link while descending and has to delete it
  // without entering it.
  if (!testing::make_folder_link(o.outside, o.root / "src" / "deep" / "outside")) {
    GTEST_SKIP() << testing::NO_LINKS_HERE;
  }
  (void)testing::make_file_link(o.outside_file, o.root / "src" / "kept.txt");
  ASSERT_TRUE(o.owner.remove_tree(o.root / "src"));
  // Looks at the name without following it, so a link left dangling would still count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(o.root / "src")));
  o.expect_outside_untouched("remove_tree");

  // A link in the tree's own place goes itself.
  ASSERT_TRUE(testing::make_folder_link(o.outside, o.root / "src"));
  // Removing the tree above has freed the name; now the path passed in is itself a link, and its
  // target must keep its contents.
  ASSERT_TRUE(o.owner.remove_tree(o.root / "src"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(o.root / "src")));
  o.expect_outside_untouched("remove_tree of a link");
}

TEST(OwnedFolder, RemovesAWholeTreeOfItsOwn) {
  TempDir dir;
  const OwnedFolder owner(dir.path(), "test", "test");
  // Spreads 40 files over four folders, ten in each: f0, f4 and so on to f36 go into "0".
  for (int i = 0; i < 40; ++i) dir.write("src/" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".cpp", "x");
  dir.mkdir("src/empty/deeper");
  dir.write("kept.txt", "kept");
  ASSERT_TRUE(owner.remove_tree(dir / "src"));
  EXPECT_FALSE(fs::exists(dir / "src"));
  EXPECT_EQ(read_file(dir / "kept.txt"), "kept");
  EXPECT_TRUE(owner.remove_tree(dir / "src")) << "a missing tree is success";
  EXPECT_FALSE(owner.remove_tree(dir.path())) << "never the root";
}

TEST(OwnedFolder, ACursorKeepsAFolderForTheNextCopyIntoIt) {
  TempDir dir;
  const OwnedFolder owner(dir / "root", "test", "test");
  const fs::path source = dir.write("source.txt", "same");
  CompareBuffer buffer;
  // Carried from call to call, it keeps a folder found by one call for the next ones.
  FolderCursor cursor;
  // The first copy has to make "root" and "runner"; the later ones can use the kept folder. The
  // second "a.txt" goes onto a file that is already there.
  for (const char* name : {"a.txt", "b.txt", "a.txt"}) {
    auto copied = copy_if_changed(owner, source, dir / "root" / "runner" / name, buffer, TargetHint::Unknown, &cursor);
    ASSERT_TRUE(copied) << copied.error().error.text;
  }
  EXPECT_TRUE(cursor.find(dir / "root" / "runner"));
  EXPECT_EQ(read_file(dir / "root/runner/b.txt"), "same");
  // A kept folder must not skip the comparison: b.txt already equals the source, so it stays
  // unchanged.
  auto again = copy_if_changed(owner, source, dir / "root" / "runner" / "b.txt", buffer, TargetHint::Unknown, &cursor);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, CopyOutcome::Unchanged);

  // Renames beside the kept folder and from another one, statuses through it.
  ASSERT_TRUE(write_file_bytes(owner, dir / "root/runner/c.part", "c"));
  ASSERT_TRUE(owner.rename_file(dir / "root/runner/c.part", dir / "root/runner/c.txt", &cursor));
  // Brings a second folder to the same cursor, so the next rename has its source and its target in
  // different folders.
  ASSERT_TRUE(owner.make_folders(dir / "root/other", &cursor));
  ASSERT_TRUE(write_file_bytes(owner, dir / "root/other/d.part", "d"));
  ASSERT_TRUE(owner.rename_file(dir / "root/other/d.part", dir / "root/runner/d.txt", &cursor));
  EXPECT_EQ(read_file(dir / "root/runner/c.txt"), "c");
  EXPECT_EQ(read_file(dir / "root/runner/d.txt"), "d");
  auto status = owner.status(dir / "root/runner/d.txt", &cursor);
  ASSERT_TRUE(status && *status);
  // The one byte "d" written to d.part, so the status belongs to the renamed file.
  EXPECT_EQ((*status)->size, 1u);
}

}  // namespace
}  // namespace osprey::platform
