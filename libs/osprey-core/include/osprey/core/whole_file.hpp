#pragma once

// Whole-file reads and writes: the one pair every library and the launcher
// use, with the system's own error of the call that failed.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "osprey/core/error.hpp"
#include "osprey/platform/os_error.hpp"
#include "osprey/platform/owned_folder.hpp"

namespace osprey {

/// No bound on a file read whole: for files this program wrote itself or
/// reads in full anyway.
inline constexpr std::uint64_t ANY_SIZE = std::numeric_limits<std::uint64_t>::max();

/// The whole content of a regular file (links followed). A folder, a FIFO, a
/// device or a socket is refused without waiting on it, and so is a file of
/// more than `max_size` bytes, before it is read or as soon as it grows past
/// that while being read.
platform::OsResult<std::string> read_file_bytes(const std::filesystem::path& path, std::uint64_t max_size = ANY_SIZE);
/// The same for a file below an owned folder, nothing followed on the way or
/// at the path (OwnedFolder::open_file).
platform::OsResult<std::string> read_file_bytes(const platform::OwnedFolder& owner, const std::filesystem::path& path,
                                                std::uint64_t max_size = ANY_SIZE);
/// The same for a file that must be valid UTF-8; a failure carries the
/// context "reading {path}".
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uint64_t max_size = ANY_SIZE);

/// Creates or empties the file and writes `bytes` as its whole content. A
/// link at the path is refused (its target is never written), and so is a
/// folder or anything else that is not a regular file. The close is checked.
platform::OsResult<void> write_file_bytes(const std::filesystem::path& path, std::string_view bytes);
/// The same for a file below an owned folder: a link or special file at the
/// path or on the way is replaced, never written through (OwnedFolder::create_file).
platform::OsResult<void> write_file_bytes(const platform::OwnedFolder& owner, const std::filesystem::path& path,
                                          std::string_view bytes);

/// Replaces `target` with `bytes` so that a reader sees the old or the new
/// content, never a mix: a new temporary file ".tmp" and six random letters
/// or digits in the target's folder (created when missing), written and
/// flushed to the disk, then renamed over the target, retried 20 times 25 ms
/// apart while access is denied. A failure leaves no temporary file behind.
Status write_atomically(const std::filesystem::path& target, std::string_view bytes);
/// Whether a file name has the form of write_atomically's temporary files.
bool is_atomic_write_temporary(std::string_view file_name);

}  // namespace osprey
