/*
 * Checks the low-level file writer and the entry status query against real files, folders and
 * links. WriteFile is opened by create, which empties an existing file, or by append, which adds
 * at its end; data then goes through write_all, and the file is ended by close, finish or leaving
 * the scope. Both ways of opening must refuse entries that are not regular files, and append must
 * do so without blocking. The status test tells a missing entry from a failed query.
 */
#include "osprey/platform/write_file.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "osprey/platform/entry_status.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::platform {
namespace {

using testing::make_file_link;
using testing::read_file;
using testing::TempDir;

TEST(WriteFile, CreatesOrEmptiesAndWritesEverything) {
  TempDir dir;
  const auto fresh = dir / "fresh.bin";
  {
    // The inner scope ends the writer's life before the file is read back.
    auto file = WriteFile::create(fresh);
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(file->write_all(std::string_view("abc")));
    // 3 << 20 is 3 MiB, large enough that the system may take it in several pieces; write_all has
    // to deliver the whole.
    ASSERT_TRUE(file->write_all(std::string(3 << 20, 'z')));
  }
  EXPECT_EQ(read_file(fresh), "abc" + std::string(3 << 20, 'z'));

  const auto old = dir.write("old.txt", "a much longer old content");
  auto file = WriteFile::create(old);
  ASSERT_TRUE(file) << file.error().text;
  ASSERT_TRUE(file->write_all(std::string_view("new")));
  file->close();
  // A write after close reports failure and leaves the content as it was.
  EXPECT_FALSE(file->write_all(std::string_view("after close")));
  EXPECT_EQ(read_file(old), "new");
}

TEST(WriteFile, RefusesAFolderAndAMissingParent) {
  TempDir dir;
  const auto folder = dir.mkdir("folder");
  dir.write("folder/inside.txt", "kept");
  EXPECT_FALSE(WriteFile::create(folder));
  EXPECT_EQ(read_file(folder / "inside.txt"), "kept");
  auto missing = WriteFile::create(dir / "missing" / "file.txt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found()) << missing.error().text;
}

TEST(WriteFile, NeverWritesThroughALink) {
  TempDir dir;
  const auto target = dir.write("target.txt", "precious");
  const auto link = dir / "link.txt";
  if (!make_file_link(target, link)) GTEST_SKIP() << "links cannot be made here";
  auto file = WriteFile::create(link);
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().text.find("link"), std::string::npos) << file.error().text;
  EXPECT_EQ(read_file(target), "precious");
}

TEST(WriteFile, AppendAddsAtTheEndAndCreatesWhenMissing) {
  TempDir dir;
  const auto old = dir.write("old.log", "first\n");
  // Two writers may hold it at once; each write lands at the end.
  auto one = WriteFile::append(old);
  auto two = WriteFile::append(old);
  ASSERT_TRUE(one) << one.error().text;
  ASSERT_TRUE(two) << two.error().text;
  ASSERT_TRUE(one->write_all(std::string_view("second\n")));
  ASSERT_TRUE(two->write_all(std::string_view("third\n")));
  // The first writer last wrote up to byte 13 ("first\n" is 6, "second\n" is 7). Writing from its
  // own position would overwrite "third\n"; it has to land at the current end instead.
  ASSERT_TRUE(one->write_all(std::string_view("fourth\n")));
  ASSERT_TRUE(one->finish());
  ASSERT_TRUE(two->finish());
  EXPECT_EQ(read_file(old), "first\nsecond\nthird\nfourth\n");

  const auto fresh = dir / "fresh.log";
  auto file = WriteFile::append(fresh);
  ASSERT_TRUE(file) << file.error().text;
  ASSERT_TRUE(file->write_all(std::string_view("new")));
  ASSERT_TRUE(file->finish());
  EXPECT_EQ(read_file(fresh), "new");
}

TEST(WriteFile, AppendRefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  const auto target = dir.write("target.txt", "precious");
  struct Case {
    std::string name;
    std::filesystem::path path;
    std::string_view text;  // the refusal's text begins with it
  };
  // Tells the platform by its path separator, since the null device has a different name on each.
  const bool windows = std::filesystem::path::preferred_separator == '\\';
  std::vector<Case> cases = {
      {"the null device", windows ? "NUL" : "/dev/null", NOT_REGULAR_FILE},
      {"a folder", dir.mkdir("folder"), ""},
  };
  int made = 0;
  for (const auto& entry : testing::refused_entries()) {
    const auto path = dir / ("entry" + std::to_string(made++));
    // Entries that cannot be made on this system are left out, so the list of cases varies by
    // machine.
    if (entry.make(path, target)) cases.push_back({std::string(entry.name), path, entry.refusal});
  }
  for (const auto& c : cases) {
    // Opening a FIFO for writing can block until a reader arrives, so the open runs on its own
    // thread, where a hang can be noticed.
    auto opened = std::async(std::launch::async, [&] { return WriteFile::append(c.path); });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      std::ifstream reader(c.path);  // sets a writer waiting on a FIFO free
      // The future from std::async waits in its destructor, so the blocked open must be released
      // first or the test would hang here.
      opened.wait();
      ADD_FAILURE() << c.name << ": the open waited";
      continue;
    }
    auto refused = opened.get();
    ASSERT_FALSE(refused) << c.name;
    // rfind with position 0 tests for a prefix; the folder's empty text matches whatever the
    // refusal says.
    EXPECT_EQ(refused.error().text.rfind(c.text, 0), 0u) << c.name << ": " << refused.error().text;
  }
  // Some entries are made with the target's path, so a wrongly accepted one could have altered it.
  EXPECT_EQ(read_file(target), "precious");
}

TEST(EntryStatus, TellsWhatIsThereWithoutFollowingLinks) {
  TempDir dir;
  const auto file = dir.write("file.bin", "12345");
  const auto folder = dir.mkdir("folder");

  auto missing = entry_status(dir / "missing");
  // There are two layers: the outer says whether the query worked, the inner whether something is
  // there. A missing entry is a success without a value.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  // A missing parent counts as a missing entry too, not as an error.
  auto missing_parent = entry_status(dir / "missing" / "x");
  ASSERT_TRUE(missing_parent);
  EXPECT_FALSE(*missing_parent);

  auto file_status = entry_status(file);
  ASSERT_TRUE(file_status && *file_status);
  EXPECT_EQ((*file_status)->type, EntryType::File);
  EXPECT_EQ((*file_status)->size, 5u);
  auto folder_status = entry_status(folder);
  ASSERT_TRUE(folder_status && *folder_status);
  EXPECT_EQ((*folder_status)->type, EntryType::Directory);

  if (!make_file_link(file, dir / "link")) GTEST_SKIP() << "links cannot be made here";
  auto link_status = entry_status(dir / "link");
  ASSERT_TRUE(link_status && *link_status);
  // The link names a regular file, so File here would mean it had been followed.
  EXPECT_EQ((*link_status)->type, EntryType::Link);
}

}  // namespace
}  // namespace osprey::platform
