#pragma once

// Copying a file only when the copy would differ: the stage step's one call
// per unpatched file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>

#include "osprey/platform/os_error.hpp"
#include "osprey/platform/owned_folder.hpp"

namespace osprey::platform {

/// Scratch memory for comparing two files piece by piece; one per thread,
/// reused from file to file.
class CompareBuffer {
 public:
  /// Bytes read from each file at a time.
  static constexpr std::size_t PIECE = 256 * 1024;

  std::span<std::uint8_t> first();
  std::span<std::uint8_t> second();

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

/// What copy_if_changed did.
enum class CopyOutcome { Unchanged, Copied };

/// The part of copy_if_changed that failed.
enum class CopyStep {
  ReadingSource,    ///< the source cannot be opened or its size read
  Comparing,        ///< reading either file for the comparison failed
  CreatingFolders,  ///< the target's folders cannot be made or opened
  Copying,          ///< the system's copy failed
};

struct CopyError {
  CopyStep step;
  OsError error;
};

/// What the caller knows of the target before the copy.
enum class TargetHint {
  Unknown,
  /// The target's folder did not list it: the copy is tried first, without
  /// a look at the target, and a target there after all is compared as usual.
  Absent,
};

/// Makes `to`, below `owner`'s root, a byte-for-byte copy of `from` (links
/// followed there) unless it is one already. The bytes are compared only
/// when both sizes match; an identical target is not touched, modification
/// time included. Otherwise the file is copied with the system's copy
/// (copy_file_range on Linux, CopyFileExW on Windows), replacing the target.
/// The target's missing folders are created; nothing on its way or at its
/// name is followed, and a link or special file there is replaced by a real
/// folder or file (OwnedFolder). A cursor keeps the target's folder open
/// for the next copy into it.
std::expected<CopyOutcome, CopyError> copy_if_changed(const OwnedFolder& owner, const std::filesystem::path& from,
                                                      const std::filesystem::path& to, CompareBuffer& buffer,
                                                      TargetHint hint = TargetHint::Unknown,
                                                      FolderCursor* cursor = nullptr);

}  // namespace osprey::platform
