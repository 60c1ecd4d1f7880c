/*
 * Checks through one table how entry_type turns a Windows attribute mask and a reparse tag into an
 * EntryType, pairing each kind of reparse point with the result it must give.
 */
#include "osprey/platform/windows_entry_type.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace osprey::platform {
namespace {

using windows::entry_type;

constexpr std::uint32_t ARCHIVE = 0x20;
constexpr std::uint32_t READONLY = 0x1;
// Set together with RECALL_ON_DATA_ACCESS in the cloud file row, adding 0x401000 to its mask: a
// file whose data is not on the disk must still count as a File.
constexpr std::uint32_t OFFLINE = 0x1000;
constexpr std::uint32_t RECALL_ON_DATA_ACCESS = 0x400000;
constexpr std::uint32_t FOLDER = windows::ATTRIBUTE_DIRECTORY;
constexpr std::uint32_t REPARSE = windows::ATTRIBUTE_REPARSE_POINT;

// Tags of reparse points that are the file or folder they stand for.
constexpr std::uint32_t TAG_CLOUD_FILE = 0x9000001A;    // OneDrive's Files On-Demand
// Differs from TAG_CLOUD_FILE only in the bits 0x7000, so a comparison with that one value would
// miss it.
constexpr std::uint32_t TAG_CLOUD_FOLDER = 0x9000701A;
constexpr std::uint32_t TAG_DEDUP = 0x80000013;
constexpr std::uint32_t TAG_WOF = 0x80000017;           // WOF-compressed

struct Case {
  const char* name;
  std::uint32_t attributes;
  // Counts only when attributes holds REPARSE; 0 stands for no tag.
  std::uint32_t tag;
  EntryType type;
};

// With REPARSE set, the tag decides: FOLDER gives Link for TAG_MOUNT_POINT but Directory for
// TAG_CLOUD_FOLDER.
TEST(WindowsEntryType, OnlySymbolicLinksAndJunctionsAreLinks) {
  const Case cases[] = {
      {"a file", ARCHIVE, 0, EntryType::File},
      {"a read-only file", READONLY, 0, EntryType::File},
      {"a folder", FOLDER, 0, EntryType::Directory},
      {"a tag without the reparse attribute counts for nothing", FOLDER, windows::TAG_SYMLINK, EntryType::Directory},
      {"a symbolic link to a file", ARCHIVE | REPARSE, windows::TAG_SYMLINK, EntryType::Link},
      {"a symbolic link to a folder", FOLDER | REPARSE, windows::TAG_SYMLINK, EntryType::Link},
      {"a junction", FOLDER | REPARSE, windows::TAG_MOUNT_POINT, EntryType::Link},
      {"a reparse point without a tag (wine's Unix link)", FOLDER | REPARSE, 0, EntryType::Link},
      {"a cloud file, not downloaded", ARCHIVE | REPARSE | OFFLINE | RECALL_ON_DATA_ACCESS, TAG_CLOUD_FILE,
       EntryType::File},
      {"a cloud folder", FOLDER | REPARSE, TAG_CLOUD_FOLDER, EntryType::Directory},
      {"a deduplicated file", ARCHIVE | REPARSE, TAG_DEDUP, EntryType::File},
      {"a WOF-compressed file", ARCHIVE | REPARSE, TAG_WOF, EntryType::File},
      {"a device", windows::ATTRIBUTE_DEVICE, 0, EntryType::Other},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the streamed name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(entry_type(c.attributes, c.tag), c.type) << c.name;
}

}  // namespace
}  // namespace osprey::platform
