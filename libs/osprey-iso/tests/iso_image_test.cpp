/*
 * Checks the ISO reader against images that IsoWriter builds in a temporary folder, with
 * directories given as raw records where a special or faulty layout is wanted. The usual course is
 * to write an image, open it, find an entry by path and pass that entry to read_dir, read_entry or
 * copy_extents. Expected blocks come from the layout the writer returns or from numbers put into
 * hand-made records. Error texts are mostly compared in full, so a reworded message in the reader
 * must be changed here too. Where a refusal has to come before any read, the file's fetched()
 * count is compared before and after.
 */
#include "osprey/iso/iso_image.hpp"

#include "buffered_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "osprey/platform/env.hpp"
#include "osprey/testing/iso_writer.hpp"
#include "osprey/testing/temp_dir.hpp"

namespace osprey::iso {
namespace {

using testing::dir_record;
using testing::Fill;
using testing::ISO_FLAG_DIR;
using testing::ISO_FLAG_MULTI_EXTENT;
using testing::ISO_PVD_OFFSET;
using testing::ISO_ROOT_LBA;
using testing::IsoLayout;
using testing::IsoWriter;
using testing::pattern_bytes;
using testing::TempDir;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

/// A record stretched to `length` bytes (the tail is the system use area).
std::vector<std::uint8_t> sized_record(std::string_view name, std::size_t length, std::uint32_t lba = 0,
                                       std::uint32_t size = 0) {
  // The length byte is rewritten after the resize, because the reader steps from record to record
  // by it. One byte holds it, so `length` may be at most 255.
  auto record = dir_record(name, lba, size);
  record.resize(length, 0);
  record[0] = static_cast<std::uint8_t>(length);
  return record;
}

// Also cuts: 2100 bytes padded to 2048 lose their last 52. The "crossing" case uses this, as its
// last record is cut off but still states its full length.
std::vector<std::uint8_t> pad_to(std::vector<std::uint8_t> bytes, std::size_t size, std::uint8_t fill = 0) {
  bytes.resize(size, fill);
  return bytes;
}

// Keeps the listing's order, so comparing the result checks the order of the entries as well.
std::vector<std::string> names_of(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// Pairs, because Extent has no equality operator and gtest can compare and print pairs.
std::vector<std::pair<std::uint32_t, std::uint32_t>> extents_of(const DirEntry& entry) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;
  for (const auto& e : entry.extents) extents.emplace_back(e.lba, e.size);
  return extents;
}

// Gives the same type as the overload above, so what was read compares directly with what was
// written. The path "" stands for the root; a path the layout lacks makes at() throw.
std::vector<std::pair<std::uint32_t, std::uint32_t>> extents_of(const IsoLayout& layout, const std::string& path) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> extents;
  for (const auto& e : layout.extents.at(path)) extents.emplace_back(e.lba, e.size);
  return extents;
}

// gtest makes a new fixture for each test, so every test has its own folder. Within a test there
// is one image path, and a second write() goes to the same file.
class IsoImageTest : public ::testing::Test {
 protected:
  std::filesystem::path image_path() const { return dir_ / "disc.iso"; }

  // A failed write is recorded and the test goes on with an empty layout, since a function that
  // returns a value cannot use ASSERT.
  IsoLayout write(const IsoWriter& writer) {
    auto layout = writer.write(image_path());
    EXPECT_TRUE(layout) << (layout ? "" : layout.error().message());
    return layout ? *layout : IsoLayout{};
  }

  // Aborts instead of returning a placeholder: OpenedImage holds an IsoImage, which has no default
  // constructor. The failure is recorded first, so the reason is shown before the program ends.
  OpenedImage open() {
    auto opened = open_image(image_path());
    if (!opened) {
      ADD_FAILURE() << opened.error().message();
      std::abort();
    }
    return std::move(*opened);
  }

  // For entries the test relies on. Both layers are checked, the error and the empty optional;
  // tests that expect either one call find_entry themselves.
  DirEntry entry(IsoImage& image, std::string_view path) {
    auto found = find_entry(image, path);
    if (!found || !*found) {
      ADD_FAILURE() << "no entry " << path;
      std::abort();
    }
    return **found;
  }

  TempDir dir_;
};

TEST_F(IsoImageTest, ListsFindsAndReadsATree) {
  // 5000 bytes take two full sectors and part of a third, so the read has to stop at the file's
  // size and not at a sector's end.
  const auto boot = pattern_bytes(0, 5000);
  const auto deep = pattern_bytes(77, 3000);
  const IsoLayout layout = write(IsoWriter()
                                     .volume_id("MY_DISC")
                                     .system_id("PLAYSTATION")
                                     .file("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_123.45;1\r\n")
                                     .file("SLUS_123.45", boot)
                                     .file("DATA/SUB/DEEP.BIN", deep)
                                     .file("DATA/EMPTY.BIN", std::vector<std::uint8_t>{})
                                     .dir("EMPTYDIR"));
  OpenedImage opened = open();
  EXPECT_EQ(opened.volume_id, "MY_DISC");
  EXPECT_EQ(opened.system_id, "PLAYSTATION");
  EXPECT_EQ(opened.sectors, layout.sectors);
  IsoImage& image = opened.image;
  EXPECT_TRUE(image.root().is_dir);
  // The descriptor's root record gives no name to the entry; only its extent and the directory
  // flag are used.
  EXPECT_EQ(image.root().name, "");
  EXPECT_EQ(extents_of(image.root()), extents_of(layout, ""));

  auto root = read_dir(image, image.root());
  ASSERT_TRUE(root) << root.error().message();
  // read_dir does not sort. This is the order in which the writer recorded the entries, not the
  // order in which they were added above.
  EXPECT_EQ(names_of(*root), (std::vector<std::string>{"DATA", "EMPTYDIR", "SLUS_123.45", "SYSTEM.CNF"}));
  EXPECT_TRUE((*root)[0].is_dir);
  EXPECT_TRUE((*root)[1].is_dir);
  EXPECT_FALSE((*root)[2].is_dir);
  EXPECT_EQ(extents_of((*root)[2]), extents_of(layout, "SLUS_123.45"));

  auto boot_bytes = read_entry(image, (*root)[2]);
  ASSERT_TRUE(boot_bytes);
  EXPECT_EQ(*boot_bytes, boot);
  auto deep_bytes = read_entry(image, entry(image, "DATA/SUB/DEEP.BIN"));
  ASSERT_TRUE(deep_bytes);
  EXPECT_EQ(*deep_bytes, deep);

  // With a total size of 0 the copy loop is never entered, and the result is a success without
  // bytes.
  auto empty_file = read_entry(image, entry(image, "DATA/EMPTY.BIN"));
  ASSERT_TRUE(empty_file);
  EXPECT_TRUE(empty_file->empty());
  auto empty_dir = read_dir(image, entry(image, "EMPTYDIR"));
  ASSERT_TRUE(empty_dir);
  EXPECT_TRUE(empty_dir->empty());
}

// Each case breaks one property of the descriptor and expects the text of the check that covers
// it.
TEST_F(IsoImageTest, OpenFailuresNameThePathAndTheCause) {
  struct Case {
    const char* label;
    IsoWriter writer;
    std::string cause;
  };
  const std::string not_iso = "not an ISO 9660 image: ";
  // Starts from an ordinary one-file image and overwrites a few bytes at one offset, so that a
  // case differs from a readable image in a single field.
  auto patched = [](std::uint64_t offset, std::vector<std::uint8_t> bytes) {
    return std::move(IsoWriter().file("A.TXT", "a").patch(offset, std::move(bytes)));
  };
  std::vector<Case> cases;
  cases.push_back({"2047 bytes", std::move(IsoWriter().image_size(2047)),
                   not_iso + "the image is too short for a volume descriptor"});
  // Here 100 bytes of the descriptor exist, so the read gets a part before it meets the end. A
  // partly filled descriptor must not be judged by its contents.
  cases.push_back({"descriptor cut short", std::move(IsoWriter().image_size(ISO_PVD_OFFSET + 100)),
                   not_iso + "the image is too short for a volume descriptor"});
  cases.push_back({"boot record", patched(ISO_PVD_OFFSET, {0}), not_iso + "no primary volume descriptor at sector 16"});
  cases.push_back({"terminator", patched(ISO_PVD_OFFSET, {255}), not_iso + "no primary volume descriptor at sector 16"});
  cases.push_back({"identifier", patched(ISO_PVD_OFFSET + 1, bytes_of("CD002")),
                   not_iso + "no primary volume descriptor at sector 16"});
  cases.push_back({"version", patched(ISO_PVD_OFFSET + 6, {2}), not_iso + "no primary volume descriptor at sector 16"});
  // Little-endian 0x0200, a block size of 512.
  cases.push_back({"block size", patched(ISO_PVD_OFFSET + 128, {0x00, 0x02}), not_iso + "the logical block size is not 2048"});
  // One below the 34 bytes a record needs at least.
  cases.push_back({"short root record", patched(ISO_PVD_OFFSET + 156, {33}), not_iso + "the root record is not a directory"});
  // Byte 25 of the root record holds the flags; zero clears the directory bit.
  cases.push_back({"root is a file", patched(ISO_PVD_OFFSET + 156 + 25, {0}), not_iso + "the root record is not a directory"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(c.writer.write(image_path()));
    auto opened = open_image(image_path());
    ASSERT_FALSE(opened);
    // The chain runs from the outermost context to the cause, so both the path and the reason are
    // checked.
    EXPECT_EQ(opened.error().chain(),
              (std::vector<std::string>{"reading " + platform::path_to_utf8(image_path()), c.cause}));
    // A failed open keeps no handle: the image can be replaced at once.
    std::filesystem::remove(image_path());
  }
}

TEST_F(IsoImageTest, MissingImageFailsToOpen) {
  auto opened = open_image(dir_ / "absent.iso");
  ASSERT_FALSE(opened);
  ASSERT_EQ(opened.error().chain().size(), 2u);
  EXPECT_EQ(opened.error().message(), "opening " + platform::path_to_utf8(dir_ / "absent.iso"));
  // Only checked for being there, because the wording comes from the operating system.
  EXPECT_FALSE(opened.error().causes().front().empty());
}

TEST_F(IsoImageTest, AFolderGivenAsTheImageIsSaidToBeOne) {
  // POSIX opens a folder for reading, Windows refuses it: both say what it is.
  const std::string folder = platform::path_to_utf8(dir_.mkdir("Manhunt"));
  auto opened = open_image(dir_ / "Manhunt");
  ASSERT_FALSE(opened);
  // The path shows up twice: in the context line and as the name inside the IsDirectory error.
  EXPECT_EQ(opened.error().chain(), (std::vector<std::string>{"opening " + folder, folder + " is a directory"}));
}

TEST_F(IsoImageTest, CorruptDirectoriesNameTheSector) {
  // Sector 0 of the folder holds one good record, so each fault sits in sector 1.
  const auto first = pad_to(dir_record("FIRST;1", 0, 0), 2048);
  auto in_second = [&](std::vector<std::uint8_t> records) { return concat({first, pad_to(std::move(records), 2048)}); };
  auto name_past = dir_record("LONGNAME;1", 0, 0);
  // Overwrites the name length. A name of 40 bytes would need a record of 33 + 40 = 73 bytes, more
  // than the one built for this ten-byte name.
  name_past[32] = 40;
  std::vector<std::uint8_t> ten_records;
  // Ten records of 200 bytes end at 2000 and leave 48 bytes in the sector, too few for the
  // 100-byte record that follows in the first case.
  for (int i = 0; i < 10; ++i) ten_records = concat({ten_records, sized_record("R;1", 200)});

  struct Case {
    const char* label;
    std::vector<std::uint8_t> records;
    // The size stated for the directory when it should differ from the bytes given; empty to leave
    // it to the writer.
    std::optional<std::uint32_t> data_length;
    // Counted from the directory's first block, which is known only once the image is written.
    std::uint32_t sector_index;
    std::string what;
  };
  // "Too large" expects index 0 because the size is checked before the walk begins, and the error
  // then names the directory's first block. ";1" and "." are both stripped down to nothing. "D"
  // followed by "d" breaks the chain although find_entry would treat the two as the same name.
  const std::vector<Case> cases = {
      {"crossing", in_second(concat({ten_records, sized_record("X;1", 100)})), {}, 1, "record crosses a sector"},
      // A 20-byte record at 2040 is short, but crossing the sector is checked first.
      {"crossing before short", in_second(concat({ten_records, sized_record("Z;1", 40), {20}})), {}, 1,
       "record crosses a sector"},
      {"short", in_second({20}), {}, 1, "record shorter than 34 bytes"},
      {"name past the record", in_second(name_past), {}, 1, "name past the record"},
      {"not text", in_second(dir_record("\xff\xfe;1", 0, 0)), {}, 1, "name is not text"},
      {"only a version", in_second(dir_record(";1", 0, 0)), {}, 1, "empty name"},
      {"only a dot", in_second(dir_record(".", 0, 0, ISO_FLAG_DIR)), {}, 1, "empty name"},
      {"too large", {}, 16 * 1024 * 1024 + 1, 0, "directory too large"},
      // 6.5.1: a file's records follow each other, the last without the flag.
      {"chain broken by another file",
       in_second(concat({dir_record("A;1", 30, 1, ISO_FLAG_MULTI_EXTENT), dir_record("B;1", 31, 2)})), {}, 1,
       "multi-extent file ends without its last extent"},
      {"chain names compare byte for byte",
       in_second(concat({dir_record("D;1", 34, 5, ISO_FLAG_MULTI_EXTENT), dir_record("d;1", 35, 6)})), {}, 1,
       "multi-extent file ends without its last extent"},
      {"chain cut at the directory's end", in_second(dir_record("A;1", 30, 1, ISO_FLAG_MULTI_EXTENT)), {}, 1,
       "multi-extent file ends without its last extent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto layout = IsoWriter().file("GOOD.TXT", "good").raw_dir("BAD", c.records, c.data_length).write(image_path());
    ASSERT_TRUE(layout);
    OpenedImage opened = open();
    // Finding BAD lists only the root, so the faulty directory is first read by the read_dir call
    // below.
    const DirEntry bad = entry(opened.image, "BAD");
    auto listed = read_dir(opened.image, bad);
    ASSERT_FALSE(listed);
    const std::uint32_t sector = layout->extents.at("BAD").front().lba + c.sector_index;
    EXPECT_EQ(listed.error().message(), fmt::format("corrupt directory record at sector {}: {}", sector, c.what));
    // The image stays usable after a failed listing.
    auto good = read_entry(opened.image, entry(opened.image, "GOOD.TXT"));
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, bytes_of("good"));
  }
}

// The largest size allowed, one byte below the "too large" case above. Each of its 8192 sectors
// starts with a zero length byte and is left at once.
TEST_F(IsoImageTest, DirectoryOfSixteenMebibytesIsListed) {
  write(IsoWriter().raw_dir("ZEROS", {}, 16 * 1024 * 1024));
  OpenedImage opened = open();
  auto listed = read_dir(opened.image, entry(opened.image, "ZEROS"));
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_TRUE(listed->empty());
}

// Names of 35 characters need records of at least 68 bytes, so at most 30 fit in a sector and 80
// of them need three or more. The reader has to skip the padding at the end of each sector and go
// on, not stop there.
TEST_F(IsoImageTest, RecordsContinueInTheNextSector) {
  IsoWriter writer;
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) {
    // Two digits keep the names in the same order whether sorted as text or by number. Each file
    // holds its own name, so reading the last one shows that its extent belongs to its record.
    names.push_back(fmt::format("FILE_{:02}_WITH_A_RATHER_LONG_NAME.BIN", i));
    writer.file(names.back(), names.back());
  }
  const IsoLayout layout = write(writer);
  // A precondition: with a root of a single sector the test would prove nothing.
  ASSERT_GE(layout.extents.at("").front().size, 3u * 2048);  // the root spans several sectors
  OpenedImage opened = open();
  auto listed = read_dir(opened.image, opened.image.root());
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(names_of(*listed), names);
  auto last = read_entry(opened.image, listed->back());
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, bytes_of(names.back()));
}

TEST_F(IsoImageTest, LastSectorIsReadToTheDataLengthOnly) {
  const auto second = dir_record("B;1", 0, 0);
  // Past the data length lie bytes that would fail as a record crossing the sector.
  const auto records = concat({pad_to(dir_record("A;1", 0, 0), 2048), pad_to(second, 2048, 0xFF)});
  // The stated length ends right after B. The reader's buffer has exactly that size and the last
  // sector's end is clipped to it, so the 0xFF bytes are never taken for a length.
  write(IsoWriter().raw_dir("PART", records, static_cast<std::uint32_t>(2048 + second.size())));
  OpenedImage opened = open();
  auto listed = read_dir(opened.image, entry(opened.image, "PART"));
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"A", "B"}));
}

TEST_F(IsoImageTest, NamesLoseTheVersionAndOneTrailingDot) {
  // "X..;1" keeps one of its two dots, and "F;1;2" is cut at the first semicolon. The last name
  // shows that UTF-8 beyond ASCII comes through unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"FILE.;1", "FILE"}, {"FILE;1", "FILE"}, {"NOVERSION", "NOVERSION"}, {"A.B;1", "A.B"},
      {"X..;1", "X."},     {"DIR.", "DIR"},    {"F;1;2", "F"},           {"caf\xc3\xa9;1", "caf\xc3\xa9"},
  };
  // The directory's own record and its parent's, which must not appear in the listing. The
  // explicit length 1 is needed for the first, because "\0" as a plain literal would give an empty
  // name.
  std::vector<std::uint8_t> records = concat({dir_record(std::string_view("\0", 1), 0, 0, ISO_FLAG_DIR),
                                              dir_record(std::string_view("\1", 1), 0, 0, ISO_FLAG_DIR)});
  for (const auto& [recorded, listed] : cases) records = concat({records, dir_record(recorded, 0, 0)});
  write(IsoWriter().raw_dir("NAMES", records));
  OpenedImage opened = open();
  auto listed = read_dir(opened.image, entry(opened.image, "NAMES"));
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::string> want;
  for (const auto& c : cases) want.push_back(c.second);
  EXPECT_EQ(names_of(*listed), want);
}

TEST_F(IsoImageTest, MultiExtentFileIsOneEntryWithItsPiecesInOrder) {
  // The first piece ends inside its second sector, leaving 1096 bytes unused. A reader that ran on
  // from piece to piece without seeking would take those bytes into the file.
  const auto a = pattern_bytes(0, 3000);
  const auto b = pattern_bytes(5000, 2048);
  const auto c = pattern_bytes(9000, 10);
  const IsoLayout layout =
      write(IsoWriter().multi_extent_file("BIG.BIN", {a, b, c}).file("AFTER.TXT", "after"));
  OpenedImage opened = open();
  auto listed = read_dir(opened.image, opened.image.root());
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(names_of(*listed), (std::vector<std::string>{"AFTER.TXT", "BIG.BIN"}));
  const DirEntry& big = (*listed)[1];
  ASSERT_EQ(big.extents.size(), 3u);
  EXPECT_EQ(extents_of(big), extents_of(layout, "BIG.BIN"));
  // 3000 + 2048 + 10.
  EXPECT_EQ(big.total_size(), 5058u);

  auto joined = read_entry(opened.image, big);
  ASSERT_TRUE(joined);
  EXPECT_EQ(*joined, concat({a, b, c}));

  // The streaming path must give the same bytes as read_entry and count them across all three
  // extents.
  std::vector<std::uint8_t> streamed;
  auto copied = copy_extents(opened.image, big, [&](std::span<const std::uint8_t> chunk) -> platform::OsResult<void> {
    streamed.insert(streamed.end(), chunk.begin(), chunk.end());
    return {};
  });
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, 5058u);
  EXPECT_EQ(streamed, *joined);
}

TEST_F(IsoImageTest, PiecesMergeOnlyAfterAMultiExtentRecordOfTheSameName) {
  // Blocks 30 to 33 only serve to tell the pieces apart; listing does not read what they point to.
  const auto records = concat({
      dir_record("A;1", 30, 1, ISO_FLAG_MULTI_EXTENT),
      dir_record("A;1", 31, 2),  // the last piece of A
      dir_record("C;1", 32, 3),  // no flag on the first C: two entries
      dir_record("C;1", 33, 4),
  });
  write(IsoWriter().raw_dir("PIECES", records));
  OpenedImage opened = open();
  auto listed = read_dir(opened.image, entry(opened.image, "PIECES"));
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(names_of(*listed), (std::vector<std::string>{"A", "C", "C"}));
  // Both extents in record order, since the file's bytes are joined in this order.
  EXPECT_EQ(extents_of((*listed)[0]), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{30, 1}, {31, 2}}));
  EXPECT_EQ((*listed)[1].extents.size(), 1u);
  EXPECT_EQ((*listed)[2].extents.size(), 1u);
}

TEST_F(IsoImageTest, FileLargerThanTheImageIsRefusedBeforeAnyRead) {
  // 200 pieces that all point at the same 64 KiB: a small image claiming a
  // file of 12.5 MiB, which a reader that trusted it would produce in full.
  const std::uint32_t data = 16;
  std::vector<std::uint8_t> records;
  std::vector<std::uint8_t> sector;
  for (int i = 0; i < 200; ++i) {
    // All records but the last carry the flag, which makes the 200 one closed chain and so a
    // single entry.
    auto record = dir_record("MANY.BIN;1", data, 64 * 1024, i < 199 ? ISO_FLAG_MULTI_EXTENT : 0);
    // A record may not cross a sector, so a sector that has no room for the next one is padded
    // first. std::exchange hands it over and leaves an empty one to fill.
    if (sector.size() + record.size() > 2048) records = concat({records, pad_to(std::exchange(sector, {}), 2048)});
    sector = concat({sector, record});
  }
  records = concat({records, sector});
  write(IsoWriter().file("DATA.BIN", pattern_bytes(0, 64 * 1024)).raw_dir("AMPLIFIED", records));
  OpenedImage opened = open();
  const DirEntry many = entry(opened.image, "AMPLIFIED/MANY.BIN");
  ASSERT_EQ(many.extents.size(), 200u);
  // The block named is that of the entry's first extent.
  const std::string expected = fmt::format("corrupt directory record at sector {}: extents larger than the image", data);

  // Taken after the lookup, because listing the directories fetches bytes too. From here on
  // nothing may be fetched.
  const std::uint64_t fetched_before = opened.image.file().fetched();
  auto read = read_entry(opened.image, many);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), expected);
  // Shows that the writer is not called even once, so a caller has no partial output to remove.
  int calls = 0;
  auto copied = copy_extents(opened.image, many, [&](std::span<const std::uint8_t>) -> platform::OsResult<void> {
    ++calls;
    return {};
  });
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message(), expected);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(opened.image.file().fetched(), fetched_before);
}

// Covers both limits of find_entry: a block listed before, and too many levels. The two give the
// same "directory loop" text.
TEST_F(IsoImageTest, PathsThroughALoopOrTooDeepAreRefused) {
  // LOOP/BACK is the root again, so LOOP/BACK/LOOP/BACK/... never ends.
  write(IsoWriter().file("FILE.TXT", "x").raw_dir("LOOP", dir_record("BACK", ISO_ROOT_LBA, 2048, ISO_FLAG_DIR)));
  OpenedImage looped = open();
  std::string path;
  // The walk lists the root and LOOP, then meets the root's block again at the third component. It
  // ends there, and the remaining thousands of components are not looked at.
  for (int i = 0; i < 20000; ++i) path += "LOOP/BACK/";
  path += "FILE.TXT";
  auto found = find_entry(looped.image, path);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(),
            fmt::format("corrupt directory record at sector {}: directory loop", ISO_ROOT_LBA));
  // Going through a loop once and stopping there is no loop yet.
  auto once = find_entry(looped.image, "LOOP/BACK");
  // BACK is found while listing LOOP and is itself never listed, so its block is not compared with
  // the visited ones.
  ASSERT_TRUE(once && *once) << (once ? "none" : once.error().message());

  // 64 folders below the root are read; a 65th is not.
  std::string deep;
  // Each level is the two characters "D/", which is why the cut below takes 64 * 2 characters.
  for (int i = 0; i < 65; ++i) deep += "D/";
  const IsoLayout layout = write(IsoWriter().file(deep + "F.TXT", "deep"));
  OpenedImage nested = open();
  // Needs 64 listings, the root and 63 folders, and stays below the limit.
  auto at_64 = find_entry(nested.image, deep.substr(0, 64 * 2));
  ASSERT_TRUE(at_64 && *at_64) << (at_64 ? "none" : at_64.error().message());
  // Finding the file would mean listing the 65th folder. By then 65 blocks have been visited, the
  // root and 64 folders, which is more than MAX_DIR_DEPTH.
  auto below_65 = find_entry(nested.image, deep + "F.TXT");
  ASSERT_FALSE(below_65);
  // The sector expected is that of the 65th folder, the one that was refused. Its key in the
  // layout has no trailing slash.
  EXPECT_EQ(below_65.error().message(), fmt::format("corrupt directory record at sector {}: directory loop",
                                                    layout.extents.at(deep.substr(0, deep.size() - 1)).front().lba));
}

TEST_F(IsoImageTest, FindEntryIgnoresCaseSeparatorsAndVersions) {
  write(IsoWriter().file("SYSTEM.CNF", "cnf").file("DATA/SUB/FILE.BIN", "deep"));
  OpenedImage opened = open();
  struct Case {
    std::string path;
    std::optional<std::string> found;  ///< the name found; none when nothing is
  };
  // The expected name is the one on the disc, not the one typed. An empty name means the root was
  // found, which differs from nullopt. "SYSTEM.CNF/X" goes through a file and
  // "DATA/MISSING/FILE.BIN" through an absent folder; both find nothing and are no errors.
  const std::vector<Case> cases = {
      {"SYSTEM.CNF", "SYSTEM.CNF"},
      {"system.cnf", "SYSTEM.CNF"},
      {"\\SYSTEM.CNF;1", "SYSTEM.CNF"},
      {"/SYSTEM.CNF", "SYSTEM.CNF"},
      {"SYSTEM.CNF.", "SYSTEM.CNF"},
      {"SYSTEM.CNF/X", std::nullopt},
      {"SYSTEM.CN", std::nullopt},
      {"MISSING", std::nullopt},
      {"", ""},
      {"//", ""},
      {"data\\sub/file.bin;1", "FILE.BIN"},
      {"//DATA//SUB//", "SUB"},
      {"DATA/MISSING/FILE.BIN", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto found = find_entry(opened.image, c.path);
    ASSERT_TRUE(found) << found.error().message();
    // ASSERT, because the line below dereferences the result whenever a name is expected.
    ASSERT_EQ(found->has_value(), c.found.has_value());
    if (c.found) {
      EXPECT_EQ((*found)->name, *c.found);
    }
  }
  auto root = find_entry(opened.image, "");
  ASSERT_TRUE(root && *root);
  EXPECT_TRUE((*root)->is_dir);
  // The name alone would not prove that this is the root, so the extents are compared as well.
  EXPECT_EQ(extents_of(**root), extents_of(opened.image.root()));
}

// Each function checks is_dir itself, so an entry of the wrong kind is refused without its extents
// being read.
TEST_F(IsoImageTest, ReadingTheWrongKindOfEntryFails) {
  write(IsoWriter().file("DATA/FILE.BIN", "x"));
  OpenedImage opened = open();
  const DirEntry data = entry(opened.image, "DATA");
  auto as_file = read_entry(opened.image, data);
  ASSERT_FALSE(as_file);
  EXPECT_EQ(as_file.error().message(), "DATA is a directory");
  auto copied = copy_extents(opened.image, data, [](std::span<const std::uint8_t>) -> platform::OsResult<void> { return {}; });
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message(), "DATA is a directory");
  auto as_dir = read_dir(opened.image, entry(opened.image, "DATA/FILE.BIN"));
  ASSERT_FALSE(as_dir);
  // read_dir reports this as a NotIso error, which is where the start of the text comes from.
  EXPECT_EQ(as_dir.error().message(), "not an ISO 9660 image: read_dir on a file");
}

TEST_F(IsoImageTest, DataPastTheImageEndIsAReadError) {
  // The three entries fail at different points. FAR.BIN claims 10 bytes, passes the size check and
  // fails when read. HUGE.BIN claims one byte less than 4 GiB and is refused by its size. FARDIR
  // has exactly the largest directory size allowed, so it gets past that limit and is stopped by
  // the image's end.
  write(IsoWriter()
            .file("GOOD.TXT", "good")
            .raw_dir("LOST", concat({dir_record("FAR.BIN;1", 100000, 10), dir_record("FARDIR", 100000, 16 * 1024 * 1024, ISO_FLAG_DIR),
                                     dir_record("HUGE.BIN;1", ISO_ROOT_LBA, 0xFFFFFFFF)})));
  OpenedImage opened = open();
  struct Case {
    const char* path;
    std::string message;
    std::optional<std::uint32_t> sector;  ///< of a read failure
  };
  const std::vector<Case> cases = {
      {"LOST/FAR.BIN", "reading the disc image: unexpected end of file", 100000},
      {"LOST/HUGE.BIN", fmt::format("corrupt directory record at sector {}: extents larger than the image", ISO_ROOT_LBA),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const DirEntry lost = entry(opened.image, c.path);
    auto read = read_entry(opened.image, lost);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.message);
    const auto* io = std::get_if<IsoError::Io>(&read.error().detail);
    // Only an Io error carries a sector. For HUGE.BIN, a Corrupt error, get_if gives null and the
    // empty optional matches the expected one.
    EXPECT_EQ(io ? io->sector : std::nullopt, c.sector);
    auto copied = copy_extents(opened.image, lost, [](std::span<const std::uint8_t>) -> platform::OsResult<void> { return {}; });
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message(), c.message);
  }
  // A directory past the end fails before its buffer is made.
  const DirEntry far = entry(opened.image, "LOST/FARDIR");
  // The lookup comes first, as it reads LOST itself; the count then covers only the refused call.
  const std::uint64_t fetched = opened.image.file().fetched();
  auto far_dir = read_dir(opened.image, far);
  ASSERT_FALSE(far_dir);
  EXPECT_EQ(far_dir.error().message(), "reading the disc image: unexpected end of file");
  EXPECT_EQ(opened.image.file().fetched(), fetched);

  // The failed seeks and reads must not affect a later read, which seeks for itself.
  auto good = read_entry(opened.image, entry(opened.image, "GOOD.TXT"));
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, bytes_of("good"));
}

// Three chunks of 1 MiB and one of 5 bytes as the reader works now, but only the limits are
// checked, so smaller chunks would pass as well.
TEST_F(IsoImageTest, CopyStreamsChunksOfAtMostOneMebibyte) {
  const std::uint64_t size = 3 * 1024 * 1024 + 5;
  write(IsoWriter().sparse_file("LARGE.BIN", size, Fill::Pattern));
  OpenedImage opened = open();
  const DirEntry large = entry(opened.image, "LARGE.BIN");
  std::vector<std::size_t> chunks;
  bool same = true;
  std::uint64_t offset = 0;
  // The chunk is compared inside the writer because the reader reuses its buffer for the next one.
  // The pattern can be made for any offset, so the whole file is never held in memory.
  auto copied = copy_extents(opened.image, large, [&](std::span<const std::uint8_t> chunk) -> platform::OsResult<void> {
    chunks.push_back(chunk.size());
    same = same && std::ranges::equal(chunk, pattern_bytes(offset, chunk.size()));
    offset += chunk.size();
    return {};
  });
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(*copied, size);
  EXPECT_TRUE(same);
  EXPECT_TRUE(std::ranges::all_of(chunks, [](std::size_t n) { return n > 0 && n <= 1024 * 1024; }));
}

// The file would take three chunks. The error from the first one must end the copy, so exactly one
// call is counted.
TEST_F(IsoImageTest, WriterFailureEndsTheCopy) {
  write(IsoWriter().sparse_file("LARGE.BIN", 3 * 1024 * 1024, Fill::Pattern));
  OpenedImage opened = open();
  int calls = 0;
  auto copied = copy_extents(opened.image, entry(opened.image, "LARGE.BIN"),
                             [&](std::span<const std::uint8_t>) -> platform::OsResult<void> {
                               ++calls;
                               platform::OsError full;
                               full.text = "disk full";
                               return std::unexpected(full);
                             });
  ASSERT_FALSE(copied);
  // A writer's error comes back as an Io error like a failed read, hence the same start of the
  // text.
  EXPECT_EQ(copied.error().message(), "reading the disc image: disk full");
  EXPECT_EQ(calls, 1);
}

TEST_F(IsoImageTest, DataBeyondFourGibibytesIsReachable) {
  const std::uint64_t huge = 5ull * 1024 * 1024 * 1024;
  const IsoLayout layout = write(IsoWriter().sparse_file("HUGE.BIN", huge).file("TAIL.TXT", "tail"));
  // A precondition: only a block whose byte offset is past 4 GiB shows that the offset is computed
  // in 64 bits. The block number is widened before the product for the same reason.
  ASSERT_GT(std::uint64_t{layout.extents.at("TAIL.TXT").front().lba} * 2048, 1ull << 32);
  OpenedImage opened = open();
  const DirEntry big = entry(opened.image, "HUGE.BIN");
  // An extent's size has 32 bits and ends just below 4 GiB, so 5 GiB cannot be recorded in one
  // piece.
  EXPECT_EQ(big.extents.size(), 2u);
  EXPECT_EQ(big.total_size(), huge);
  auto tail = read_entry(opened.image, entry(opened.image, "TAIL.TXT"));
  ASSERT_TRUE(tail) << tail.error().message();
  EXPECT_EQ(*tail, bytes_of("tail"));
}

TEST(IsoText, TrimsTrailingSpacesAndNulsOnly) {
  // The explicit length 8 keeps the NULs inside the fourth text. The byte 0xff is not valid UTF-8
  // and becomes the three-byte replacement character.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SLUS_208.27", "SLUS_208.27"},
      {"  LEADING", "  LEADING"},
      {"A B", "A B"},
      {std::string("NAME \0 \0", 8), "NAME"},
      {"", ""},
      {"BAD\xff", "BAD\xef\xbf\xbd"},
  };
  for (const auto& [raw, want] : cases) {
    // Padded with spaces to the size of a descriptor field, so each text must have at most 32
    // bytes. With nothing copied in, the field is all spaces and tests the branch where no
    // character is kept.
    std::vector<std::uint8_t> field(32, ' ');
    std::copy(raw.begin(), raw.end(), field.begin());
    EXPECT_EQ(iso_text(field), want) << raw;
  }
}

}  // namespace
}  // namespace osprey::iso
