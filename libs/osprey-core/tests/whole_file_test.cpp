/*
 * Checks reading and writing whole files in a fresh temporary folder per test. The readers are
 * tried for exact content, a size bound and UTF-8 validity, with errors that name the file. The
 * plain writer overwrites in place and refuses a link, while the atomic writer replaces the entry
 * itself, creates the parent folder and leaves no temporary file. Results are read back from disk
 * after each write.
 */
#include "osprey/core/whole_file.hpp"

#include <system_error>

#include <gtest/gtest.h>

#include "osprey/platform/env.hpp"
#include "osprey/testing/special_files.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Joins the error's chain from the outer context to the inner cause, as in "reading x: the file is
// not valid UTF-8".
std::string one_line(const Error& error) {
  std::string line;
  for (const auto& part : error.chain()) line += (line.empty() ? "" : ": ") + part;
  return line;
}

// Counts direct entries and does not descend, so a leftover temporary file beside the target shows
// up as one too many.
int entries_in(const fs::path& folder) {
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
  return entries;
}

TEST(ReadFileBytes, ReadsEverythingOrSaysWhyNot) {
  TempDir dir;
  // Larger than the reader's buffer, with bytes that are no text.
  std::string big(200 * 1024 + 3, 'x');
  // An early NUL would cut the content short if it were handled as a C string, and the distinct
  // last byte shows a lost or altered tail.
  big[17] = '\0';
  big.back() = '\xFF';
  // Comparing the result with a value also fails when the read returned an error.
  EXPECT_EQ(read_file_bytes(dir.write("big.bin", big)), big);
  EXPECT_EQ(read_file_bytes(dir.write("empty", "")), "");

  auto missing = read_file_bytes(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found()) << missing.error().text;
  // A folder is refused, whatever the system says of reading one.
  auto folder = read_file_bytes(dir.mkdir("folder"));
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().text.starts_with("not a regular file")) << folder.error().text;
}

TEST(ReadFileBytes, RefusesAFileAboveTheBound) {
  TempDir dir;
  struct Case {
    std::size_t size;
    std::uint64_t max_size;
    bool read;
  };
  // The bound is inclusive: 5 bytes with a bound of 5 are read, 6 are refused. A bound of 0 still
  // admits an empty file.
  const Case cases[] = {
      {0, 0, true},
      {5, 5, true},
      {6, 5, false},
      // The bound falls inside the reader's buffer, and past its first fill.
      {100 * 1024, 70 * 1024, false},
      {100 * 1024, 100 * 1024, true},
  };
  for (const Case& c : cases) {
    // Each case rewrites the same file, so its size must come from this case alone.
    const auto file = dir.write("file.bin", std::string(c.size, 'a'));
    auto bytes = read_file_bytes(file, c.max_size);
    ASSERT_EQ(bytes.has_value(), c.read) << c.size << " bytes, at most " << c.max_size;
    if (c.read) {
      EXPECT_EQ(bytes->size(), c.size);
    } else {
      EXPECT_NE(bytes.error().text.find(fmt::format("more than {} bytes", c.max_size)), std::string::npos)
          << bytes.error().text;
    }
  }
}

TEST(ReadUtf8File, NamesTheFileInEveryFailure) {
  TempDir dir;
  EXPECT_EQ(read_utf8_file(dir.write("ok.txt", "gr\xC3\xBC\xC3\x9F")), "gr\xC3\xBC\xC3\x9F");
  // C3 opens a two-byte character, and "(" cannot continue it.
  const auto bad = dir.write("bad.txt", "\xC3(");
  auto not_text = read_utf8_file(bad);
  ASSERT_FALSE(not_text);
  EXPECT_EQ(one_line(not_text.error()),
            fmt::format("reading {}: the file is not valid UTF-8", platform::path_to_utf8(bad)));
  // Ten bytes against a bound of nine.
  auto too_large = read_utf8_file(dir.write("long.txt", "0123456789"), 9);
  ASSERT_FALSE(too_large);
  // message() gives just the outer context; the reason sits further down the chain.
  EXPECT_EQ(too_large.error().message(), fmt::format("reading {}", platform::path_to_utf8(dir / "long.txt")));
}

TEST(WriteFileBytes, WritesTheWholeContent) {
  TempDir dir;
  // The old content is longer on purpose: without truncation its tail would remain after "new".
  const auto file = dir.write("file.txt", "a much longer old content");
  ASSERT_TRUE(write_file_bytes(file, "new"));
  EXPECT_EQ(read_file(file), "new");
  // Empty content still has to create the file.
  ASSERT_TRUE(write_file_bytes(dir / "fresh.txt", ""));
  EXPECT_TRUE(fs::is_regular_file(dir / "fresh.txt"));
  EXPECT_FALSE(write_file_bytes(dir.mkdir("folder"), "x"));
}

TEST(WholeFileWriters, NeverWriteThroughALink) {
  TempDir dir;
  const auto target = dir.write("target.txt", "precious");
  if (!testing::make_file_link(target, dir / "link.txt")) GTEST_SKIP() << "links cannot be made here";
  auto through = write_file_bytes(dir / "link.txt", "overwritten");
  ASSERT_FALSE(through);
  EXPECT_NE(through.error().text.find("link"), std::string::npos) << through.error().text;
  // The refusal must come before the target is emptied, not after.
  EXPECT_EQ(read_file(target), "precious");

  // The atomic write replaces the link itself; what it named stays.
  ASSERT_TRUE(write_atomically(dir / "link.txt", "new"));
  EXPECT_FALSE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_file(dir / "link.txt"), "new");
  EXPECT_EQ(read_file(target), "precious");
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  // "nested" does not exist yet, so the first write has to create it and the second has to cope
  // with finding it there.
  const fs::path target = dir / "nested" / "file.json";
  ASSERT_TRUE(write_atomically(target, "first"));
  ASSERT_TRUE(write_atomically(target, "second, longer"));
  EXPECT_EQ(read_file(target), "second, longer");
  // The single entry is the target, so neither write left its temporary file behind.
  EXPECT_EQ(entries_in(dir / "nested"), 1);
}

TEST(AtomicWrite, Failures) {
  TempDir dir;
  // A bare file name has no parent part, and it is refused instead of being taken as relative to
  // the current folder.
  auto no_parent = write_atomically("file.json", "x");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(one_line(no_parent.error()), "Destination has no parent directory");

  // The folder cannot be created under a file.
  const fs::path blocker = dir.write("blocker", "");
  auto no_folder = write_atomically(blocker / "sub" / "file.json", "x");
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(
      one_line(no_folder.error()).starts_with(fmt::format("Creating {}: ", platform::path_to_utf8(blocker / "sub"))))
      << one_line(no_folder.error());

  // A folder in the target's place cannot be replaced: the error names it and
  // the temporary file is gone.
  const fs::path occupied = dir.mkdir("target-is-folder/target");
  dir.write("target-is-folder/target/keep", "");
  auto replaced = write_atomically(occupied, "x");
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(one_line(replaced.error()).starts_with(fmt::format("Replacing {}: ", platform::path_to_utf8(occupied))))
      << one_line(replaced.error());
  // Just the target folder is counted; "keep" lies one level deeper.
  EXPECT_EQ(entries_in(dir / "target-is-folder"), 1);
}

}  // namespace
}  // namespace osprey
