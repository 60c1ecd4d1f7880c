/*
 * Tests the platform's file helpers against real files in temporary folders: copying only what
 * differs, listing a folder, and telling whether two paths name one file. The copy tests check the
 * reported outcome together with the content and modification time left on disk, so a needless
 * rewrite is caught as well as a missed one. Failures are checked by the step or kind of error
 * they carry. Each test makes its own folder, so none depends on another's files.
 */
#include "osprey/platform/file_copy.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "osprey/platform/folder_listing.hpp"
#include "osprey/platform/fs.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// One state of the target before the copy and the outcome expected from it. The hint may be wrong:
// a target that exists but is hinted Absent must give the same outcome as with Unknown.
struct CopyCase {
  const char* name;
  std::optional<std::string> target;  ///< none: no target, nor its folder
  TargetHint hint;
  CopyOutcome outcome;
};

TEST(CopyIfChanged, CopiesOnlyWhatDiffers) {
  // Longer than one comparison piece, differing in its last byte only.
  const std::string source = std::string(CompareBuffer::PIECE + 1000, 'a') + "z";
  // Equal in size to the source, so only comparing the content up to the second piece can show the
  // difference.
  std::string last_byte_off = source;
  last_byte_off.back() = 'y';
  const CopyCase cases[] = {
      {"missing", std::nullopt, TargetHint::Unknown, CopyOutcome::Copied},
      {"missing, hinted", std::nullopt, TargetHint::Absent, CopyOutcome::Copied},
      {"identical", source, TargetHint::Unknown, CopyOutcome::Unchanged},
      {"identical, hinted absent", source, TargetHint::Absent, CopyOutcome::Unchanged},
      {"same size, last byte differs", last_byte_off, TargetHint::Unknown, CopyOutcome::Copied},
      {"other size", "short", TargetHint::Unknown, CopyOutcome::Copied},
      {"other size, hinted absent", "short", TargetHint::Absent, CopyOutcome::Copied},
  };
  // Shared by all the cases, so bytes left from an earlier comparison must not sway a later one.
  CompareBuffer buffer;
  for (const CopyCase& c : cases) {
    TempDir dir;
    const fs::path from = dir.write("from.cpp", source);
    const fs::path to = dir / "new" / "folder" / "to.cpp";
    // An old time, so that a rewrite shows whatever the clock's resolution.
    const auto old = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(48));
    if (c.target) {
      dir.write("new/folder/to.cpp", *c.target);
      // The time was floored to whole seconds, so that a file system which keeps no fractions
      // still gives back an equal value for the comparison below.
      fs::last_write_time(to, old);
    }
    auto outcome = copy_if_changed(OwnedFolder(dir.path(), "test", "test"), from, to, buffer, c.hint);
    ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().error.text;
    EXPECT_EQ(*outcome, c.outcome) << c.name;
    EXPECT_EQ(read_file(to), source) << c.name;
    if (c.outcome == CopyOutcome::Unchanged) {
      EXPECT_EQ(fs::last_write_time(to), old) << c.name;
    }
  }
}

TEST(CopyIfChanged, NamesTheStepThatFailed) {
  TempDir dir;
  const OwnedFolder owner(dir.path(), "test", "test");
  CompareBuffer buffer;
  // The source is looked at before anything is made at the target, so no empty to.cpp may be left
  // behind.
  auto missing = copy_if_changed(owner, dir / "missing.cpp", dir / "to.cpp", buffer);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().step, CopyStep::ReadingSource);
  EXPECT_TRUE(missing.error().error.not_found());
  EXPECT_FALSE(fs::exists(dir / "to.cpp"));

  const fs::path from = dir.write("from.cpp", "x");
  dir.mkdir("folder");
  // Here the source can be read and the target is a folder, so the failure belongs to the copying
  // step.
  auto onto_folder = copy_if_changed(owner, from, dir / "folder", buffer);
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().step, CopyStep::Copying);
}

TEST(ListFolder, TypesAndSizesAsListed) {
  TempDir dir;
  dir.write("a.cpp", "12345");
  dir.write("sub/b.cpp", "x");
  for (const ListSizes sizes : {ListSizes::No, ListSizes::Yes}) {
    auto listed = list_folder(dir.path(), sizes);
    ASSERT_TRUE(listed) << listed.error().text;
    // Two entries, not three: sub/b.cpp lies a level down and is not listed. The loop goes by
    // name, as the order of a listing is not relied on.
    ASSERT_EQ(listed->size(), 2u);
    for (const FolderEntry& entry : *listed) {
      if (entry.name == "a.cpp") {
        EXPECT_EQ(entry.type, EntryType::File);
        // Without sizes asked for, the field stays 0 even for the file of 5 bytes; a folder has 0
        // either way.
        EXPECT_EQ(entry.size, sizes == ListSizes::Yes ? 5u : 0u);
      } else {
        EXPECT_EQ(entry.name, "sub");
        EXPECT_EQ(entry.type, EntryType::Directory);
        EXPECT_EQ(entry.size, 0u);
      }
    }
  }
  auto missing = list_folder(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found());
}

TEST(SameFile, OnePathOrTwo) {
  TempDir dir;
  const fs::path a = dir.write("a", "x");
  const fs::path b = dir.write("b", "x");
  dir.mkdir("sub");
  // The folder "sub" has to exist, because POSIX resolves ".." through the real folder.
  EXPECT_TRUE(same_file(a, dir / "sub" / ".." / "a").value());
  EXPECT_FALSE(same_file(a, b).value());
  // Tests the result itself, not its value: a missing path is an error, whereas two different
  // files with equal content give a successful false.
  EXPECT_FALSE(same_file(a, dir / "missing"));
}

}  // namespace
}  // namespace osprey::platform
