#pragma once

// What an entry of a Windows folder is, from its attributes and reparse tag:
// one rule for every place that reads FILE_ATTRIBUTE_REPARSE_POINT. Portable
// (the values are the SDK's, checked against it in the Windows build), so the
// rule is tested on every system.

#include <cstdint>

#include "osprey/platform/entry_status.hpp"

namespace osprey::platform::windows {

inline constexpr std::uint32_t ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr std::uint32_t ATTRIBUTE_DEVICE = 0x40;
inline constexpr std::uint32_t ATTRIBUTE_REPARSE_POINT = 0x400;
/// The tag of a junction (a mount point).
inline constexpr std::uint32_t TAG_MOUNT_POINT = 0xA0000003;
inline constexpr std::uint32_t TAG_SYMLINK = 0xA000000C;

/// A symbolic link or a junction is a link. A reparse point of any other tag
/// (cloud files, deduplicated or compressed files) is the file or folder it
/// is. Tag 0 is no tag at all (wine reports a Unix link to a folder so): as
/// nothing shows where it leads, it counts as a link.
constexpr EntryType entry_type(std::uint32_t attributes, std::uint32_t reparse_tag) {
  if ((attributes & ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == TAG_SYMLINK || reparse_tag == TAG_MOUNT_POINT || reparse_tag == 0)) {
    return EntryType::Link;
  }
  if ((attributes & ATTRIBUTE_DIRECTORY) != 0) return EntryType::Directory;
  if ((attributes & ATTRIBUTE_DEVICE) != 0) return EntryType::Other;
  return EntryType::File;
}

}  // namespace osprey::platform::windows
