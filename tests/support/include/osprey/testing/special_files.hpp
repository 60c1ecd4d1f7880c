#pragma once

// Entries that are no regular file, for the tests of code that must refuse
// them rather than follow a link or wait on a FIFO.

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace osprey::testing {

/// Makes a FIFO at the path; false where the system has none in folders.
bool make_fifo(const std::filesystem::path& path);
/// Makes a link at `link` to the file `target`; false where the system (or
/// wine) cannot make one.
bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link);

/// Makes a link at `link` to the folder `target`: a symbolic link on POSIX, a
/// junction on Windows; false where the system (or wine, which supports no
/// reparse points) cannot make one.
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

/// Why a test that needs links is skipped where none can be made.
inline constexpr std::string_view NO_LINKS_HERE =
    "links cannot be made here (wine makes no symbolic links and no junctions: FSCTL_SET_REPARSE_POINT fails)";

/// An entry that a file writer refuses, and the start of the refusal's text.
struct RefusedEntry {
  std::string_view name;
  std::string_view refusal;
  /// Makes the entry at `at`, in place of any file there (a link points at
  /// `target`); false where the system cannot make it.
  std::function<bool(const std::filesystem::path& at, const std::filesystem::path& target)> make;
};
/// A FIFO that nobody reads (an open for writing would wait for ever) and a
/// link to a file (whose target would be written).
std::span<const RefusedEntry> refused_entries();

/// Entries in the place of a file that are none of its folder's own: the
/// refused entries, and a link to the folder of `target` (a junction on Windows).
std::span<const RefusedEntry> foreign_entries();

}  // namespace osprey::testing
